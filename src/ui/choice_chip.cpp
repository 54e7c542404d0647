/*
 * Draws a checkable pill in the active theme's colours and leaves clicks, keys and the checked
 * state to QAbstractButton. paintEvent looks up theme colours and button state on each repaint,
 * but the font is stored in the widget, so changeEvent has to renew it when the skin changes.
 */
#include "choice_chip.h"

#include "app_theme.h"
#include "icons.h"
#include "widget_environment.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavrel {

namespace {

QFont chipFont()
{
    return activeTheme().textStyle(TextRole::labelLarge).font;
}

} // namespace

ChoiceChip::ChoiceChip(const QString &text, QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setText(text);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFont(chipFont());
}

void ChoiceChip::setShowsCheckMark(bool shows)
{
    m_showsCheckMark = shows;
    updateGeometry();
    update();
}

QSize ChoiceChip::sizeHint() const
{
    // The width leaves room for the check mark either way, so selecting a chip never moves its row.
    const int textWidth = QFontMetrics(font()).horizontalAdvance(text());
    const int mark = m_showsCheckMark ? checkSize + checkGap : 0;
    // A label 40 wide gives 24 + 20 + 40 = 84, or 64 without the mark. The height is 32 until the
    // font is taller than 24.
    return {2 * horizontalPadding + mark + textWidth, qMax(chipHeight, QFontMetrics(font()).height() + 8)};
}

void ChoiceChip::changeEvent(QEvent *event)
{
    QAbstractButton::changeEvent(event);
    // A new skin brings its own type.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        // The comparison keeps a palette change with the same type from causing a font change and
        // another layout pass.
        if (font() != chipFont()) {
            setFont(chipFont());
            updateGeometry();
        }
    }
}

void ChoiceChip::paintEvent(QPaintEvent *)
{
    const ColorScheme &scheme = activeTheme().scheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1 px pen is centred on its path, so half a pixel of inset keeps the whole outline inside
    // the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath pill;
    pill.addRoundedRect(box, box.height() / 2, box.height() / 2);

    const bool selected = isChecked();
    QColor fill = selected ? withOpacity(scheme.primary, 0.16) : withOpacity(scheme.surface, 0.6);
    // Pressed is tested first because a pressed chip is usually under the mouse as well.
    if (isDown())
        fill = blend(fill, scheme.primary, 0.12);
    else if (underMouse())
        fill = blend(fill, scheme.primary, 0.06);
    QColor border = selected ? scheme.primary : scheme.outline;
    QColor ink = selected ? scheme.primaryText : scheme.onSurface;
    if (!isEnabled()) {
        border = withOpacity(border, 0.38);
        ink = withOpacity(ink, 0.38);
    }
    painter.fillPath(pill, fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(pill);

    // The check mark and the label, centred together.
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    const bool mark = selected && m_showsCheckMark;
    const int contentWidth = mark ? checkSize + checkGap + textWidth : textWidth;
    // At width 84 with a label 40 wide, an unselected chip starts its text at (84 - 40) / 2 = 22.
    // Selected, the mark starts at 12 and the text at 32: the label shifts while the chip keeps
    // its width.
    qreal x = (width() - contentWidth) / 2.0;
    if (mark) {
        paintIcon(painter, IconKind::check, QRectF(x, (height() - checkSize) / 2.0, checkSize, checkSize), ink);
        x += checkSize + checkGap;
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace kavrel
