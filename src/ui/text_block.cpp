#include "text_block.h"

#include "widget_environment.h"
#include "wrapped_text.h"

#include <QEvent>
#include <QPainter>

namespace kavrel {

namespace {

// A wrapping text needs no more than this much width to ask for.
constexpr int kPreferredWidth = 420;

} // namespace

TextBlock::TextBlock(TextRole role, const QString &text, QWidget *parent) : QWidget(parent), m_role(role)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setText(text);
}

void TextBlock::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    changed();
}

void TextBlock::setTone(TextTone tone)
{
    m_tone = tone;
    update();
}

void TextBlock::setMaximumLines(int lines)
{
    m_maximumLines = qMax(0, lines);
    changed();
}

void TextBlock::setLineHeight(qreal factor)
{
    m_lineHeight = factor;
    changed();
}

void TextBlock::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TextBlock::setWeight(int weight)
{
    m_weight = weight;
    changed();
}

void TextBlock::setPixelSize(int pixels)
{
    m_pixelSize = pixels;
    changed();
}

QFont TextBlock::textFont() const
{
    QFont font = activeTheme().textStyle(m_role).font;
    if (m_weight > 0)
        font.setWeight(static_cast<QFont::Weight>(m_weight));
    if (m_pixelSize > 0)
        font.setPixelSize(m_pixelSize);
    return font;
}

void TextBlock::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

QColor TextBlock::textColor() const
{
    if (m_color)
        return *m_color;
    const AppTheme &theme = activeTheme();
    QColor color;
    switch (m_tone) {
    case TextTone::style:
        color = theme.textStyle(m_role).color;
        break;
    case TextTone::primary:
        color = theme.scheme().primaryText;
        break;
    case TextTone::error:
        color = theme.scheme().error;
        break;
    case TextTone::onSurface:
        color = theme.scheme().onSurface;
        break;
    case TextTone::onSurfaceVariant:
        color = theme.scheme().onSurfaceVariant;
        break;
    case TextTone::fieldLabel:
        color = theme.field().label.color;
        break;
    }
    return isEnabled() ? color : withOpacity(theme.scheme().onSurface, 0.38);
}

qreal TextBlock::lineHeightPixels() const
{
    const QFont font = textFont();
    const qreal factor = m_lineHeight > 0 ? m_lineHeight : activeTheme().textStyle(m_role).lineHeight;
    return font.pixelSize() * factor;
}

WrappedText TextBlock::layoutFor(int width) const
{
    return WrappedText(m_text, textFont(), width, lineHeightPixels(), m_maximumLines);
}

int TextBlock::lineCount() const
{
    return layoutFor(width()).lineCount();
}

bool TextBlock::isElided() const
{
    return layoutFor(width()).isElided();
}

QSize TextBlock::sizeHint() const
{
    const int width = qMin(kPreferredWidth, qCeil(WrappedText::naturalWidth(m_text, textFont())) + 1);
    return {width, heightForWidth(width)};
}

QSize TextBlock::minimumSizeHint() const
{
    const int width = qMin(sizeHint().width(), textFont().pixelSize() * 4);
    return {width, qCeil(lineHeightPixels())};
}

int TextBlock::heightForWidth(int width) const
{
    if (m_text.isEmpty())
        return 0;
    return qCeil(layoutFor(width).height());
}

void TextBlock::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(textColor());
    layoutFor(width()).draw(painter, rect(), m_alignment);
}

void TextBlock::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        updateGeometry();
}

void TextBlock::changed()
{
    updateGeometry();
    update();
}

} // namespace kavrel
