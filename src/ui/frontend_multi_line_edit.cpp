#include "frontend_multi_line_edit.h"

#include "app_theme.h"
#include "widget_environment.h"
#include "wrapped_text.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>

namespace kavrel {

namespace {

constexpr int kIconSize = 20;
constexpr int kIconGap = 8;

} // namespace

FrontendMultiLineEdit::FrontendMultiLineEdit(int minimumLines, int maximumLines, QWidget *parent)
    : QPlainTextEdit(parent), m_minimumLines(qMax(1, minimumLines)),
      m_maximumLines(qMax(m_minimumLines, maximumLines)), m_shownLines(m_minimumLines)
{
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(heightForLines(m_shownLines));
    hideBuiltInPlaceholder(this);
    // Wrapped lines are known only after the layout has run, so the count is taken from it.
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &FrontendMultiLineEdit::updateShownLines);
}

void FrontendMultiLineEdit::setTrailingIcon(const QIcon &icon)
{
    m_icon = icon;
    if (icon.isNull()) {
        delete m_trailingIcon;
        m_trailingIcon = nullptr;
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    if (!m_trailingIcon) {
        m_trailingIcon = new QLabel(this);
        m_trailingIcon->setObjectName(QStringLiteral("trailingIcon"));
        m_trailingIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_trailingIcon->setFixedSize(kIconSize, kIconSize);
    }
    m_trailingIcon->setPixmap(icon.pixmap(kIconSize, kIconSize));
    setViewportMargins(0, 0, kIconSize + kIconGap, 0);
    placeTrailingIcon();
    m_trailingIcon->show();
}

void FrontendMultiLineEdit::placeTrailingIcon()
{
    if (!m_trailingIcon)
        return;
    const QRect inner = contentsRect();
    const int x = isRightToLeft() ? inner.left() + kIconGap / 2 : inner.right() - kIconSize - kIconGap / 2 + 1;
    m_trailingIcon->move(x, inner.top() + (fontMetrics().lineSpacing() + 2 * int(document()->documentMargin()) -
                                           kIconSize) / 2);
}

int FrontendMultiLineEdit::wantedLines() const
{
    return qBound(m_minimumLines, textLines(), m_maximumLines);
}

int FrontendMultiLineEdit::textLines() const
{
    // Counting stops past the maximum: a long text costs no more than a short one.
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid() && lines <= m_maximumLines; block = block.next()) {
        const QTextLayout *layout = block.layout();
        lines += (layout && layout->lineCount() > 0) ? layout->lineCount() : 1;
    }
    return lines;
}

int FrontendMultiLineEdit::heightForLines(int lines) const
{
    const QMargins frame = contentsMargins();
    const int margins = int(2 * document()->documentMargin());
    return lines * fontMetrics().lineSpacing() + margins + frame.top() + frame.bottom() + viewportMargins().top() +
           viewportMargins().bottom();
}

void FrontendMultiLineEdit::updateShownLines()
{
    const int lines = wantedLines();
    // Qt's plain-text view keeps one line of scroll range even when every line is in view; the
    // scroll bar shows only once the text has more lines than the field.
    const Qt::ScrollBarPolicy scrollBar = textLines() > m_maximumLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (scrollBar != verticalScrollBarPolicy())
        setVerticalScrollBarPolicy(scrollBar);
    if (lines == m_shownLines && height() == heightForLines(lines))
        return;
    m_shownLines = lines;
    setFixedHeight(heightForLines(lines));

    updateGeometry();
}

QSize FrontendMultiLineEdit::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), heightForLines(m_shownLines)};
}

QSize FrontendMultiLineEdit::minimumSizeHint() const
{
    return {QPlainTextEdit::minimumSizeHint().width(), heightForLines(m_shownLines)};
}

bool FrontendMultiLineEdit::canInsertFromMimeData(const QMimeData *source) const
{
    return source->hasText() || source->hasHtml();
}

void FrontendMultiLineEdit::insertFromMimeData(const QMimeData *source)
{
    // Only the words of a copied web page or document: a clipboard holding nothing but formatted
    // text still pastes its plain text.
    const QString text =
        source->hasText() ? source->text() : QTextDocumentFragment::fromHtml(source->html()).toPlainText();
    if (!text.isEmpty())
        insertPlainText(text);
}

void FrontendMultiLineEdit::inputMethodEvent(QInputMethodEvent *event)
{
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
    // Text being composed hides the hint, as typed text does.
    viewport()->update();
}

void FrontendMultiLineEdit::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    // A new skin or a repolished stylesheet may bring the placeholder colour back.
    if (event->type() == QEvent::PaletteChange)
        hideBuiltInPlaceholder(this);
}

void FrontendMultiLineEdit::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    // As Qt decides for its own placeholder: no text and nothing being composed.
    if (placeholderText().isEmpty() || !document()->isEmpty() || m_composing)
        return;
    const TextStyle &hint = activeTheme().field().hint;
    const qreal margin = document()->documentMargin();
    const QRectF area = QRectF(viewport()->rect()).adjusted(margin, margin, -margin, -margin);
    // The hint's first line sits where the first typed line would.
    const qreal lead = qMax<qreal>(0, (fontMetrics().lineSpacing() - QFontMetricsF(hint.font).lineSpacing()) / 2);
    const qreal lineHeight = QFontMetricsF(hint.font).lineSpacing();
    const int lines = qMax(1, int((area.height() - lead) / lineHeight));
    const WrappedText text(placeholderText(), hint.font, area.width(), lineHeight, lines);
    QPainter painter(viewport());
    painter.setFont(hint.font);
    painter.setPen(hint.color);
    text.draw(painter, area.adjusted(0, lead, 0, 0), QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft));
}

void FrontendMultiLineEdit::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    placeTrailingIcon();
}

bool FrontendMultiLineEdit::event(QEvent *event)
{
    const bool handled = QPlainTextEdit::event(event);
    // The skin's stylesheet (its padding and font) is applied when the field is polished, and a new
    // skin brings a new font: the height of the lines shown follows.
    switch (event->type()) {
    case QEvent::Polish:
    case QEvent::FontChange:
    case QEvent::StyleChange:
        setFixedHeight(heightForLines(m_shownLines));
        if (m_trailingIcon)
            m_trailingIcon->setPixmap(m_icon.pixmap(kIconSize, kIconSize));
        placeTrailingIcon();
        break;
    default:
        break;
    }
    return handled;
}

} // namespace kavrel
