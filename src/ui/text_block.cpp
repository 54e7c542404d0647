/*
 * Lays out, measures and paints plain text. Setters that can alter the line breaks or heights go
 * through `changed`, which drops the caches and asks for a new layout and paint; setters for
 * colour and alignment only ask for a paint. Measuring by width and painting both take their lines
 * from `layoutFor`, so they agree for the same width. Font, line height and colour are looked up
 * in the active theme at each use.
 */
#include "text_block.h"

#include "widget_environment.h"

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

// A colour set by `setColor` comes before the tone and is returned as it is, even when the widget
// is disabled; only the tone's colour gives way to the dimmed one.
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

qreal TextBlock::lineHeightFor(const QFont &font) const
{
    const qreal factor = m_lineHeight > 0 ? m_lineHeight : activeTheme().textStyle(m_role).lineHeight;
    return font.pixelSize() * factor;
}

// Width, line height and font form the key, so entries made under another theme no longer match.
// The text and the line limit are not part of it, which is why `changed` has to empty the cache.
// Asking for the widths 300, 200 and 300 builds two layouts; the third call finds the first one
// again.
const WrappedText &TextBlock::layoutFor(int width) const
{
    const QFont font = textFont();
    const qreal lineHeight = lineHeightFor(font);
    for (const std::optional<Layout> &layout : m_layouts) {
        if (layout && layout->width == width && layout->lineHeight == lineHeight && layout->font == font)
            return layout->text;
    }
    // The newer entry moves back before its place is overwritten, so the older one is dropped.
    m_layouts[1] = std::move(m_layouts[0]);
    m_layouts[0] = Layout{width, font, lineHeight, WrappedText(m_text, font, width, lineHeight, m_maximumLines)};
    return m_layouts[0]->text;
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
    const QFont font = textFont();
    if (!m_naturalWidth || m_naturalWidth->first != font)
        m_naturalWidth.emplace(font, WrappedText::naturalWidth(m_text, font));
    // Rounding up and adding a pixel keeps a line that just fits from breaking: a natural width of
    // 99.2 asks for 101, one of 600 for the limit of 420.
    const int width = qMin(kPreferredWidth, qCeil(m_naturalWidth->second) + 1);
    return {width, heightForWidth(width)};
}

QSize TextBlock::minimumSizeHint() const
{
    // Four font sizes, or the hint if that is narrower: at 14 pixels at most 56.
    const int width = qMin(sizeHint().width(), textFont().pixelSize() * 4);
    return {width, qCeil(lineHeightFor(textFont()))};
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
    // `layoutFor` notices a new font by itself; the surrounding layout has to be told to ask for
    // the sizes again.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
        updateGeometry();
}

// The caches go first, so that the sizes asked for after `updateGeometry` come from the new state.
void TextBlock::changed()
{
    m_layouts = {};
    m_naturalWidth.reset();
    updateGeometry();
    update();
}

} // namespace kavrel
