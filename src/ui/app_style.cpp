/*
 * Adapts the Fusion style to the theme, mostly for buttons. polish() puts an event filter on each
 * button; the filter handles Enter, gives the keyboard back to a button that was disabled for a
 * while, and paints the focus ring over the finished button. The ring shows only while the
 * window's WA_KeyboardFocusChange attribute is set, which a mouse press on a button clears.
 * Bevelled push buttons are drawn in drawControl and measured in sizeFromContents, and both must
 * reserve the same room for ring and border. setTheme supplies the values they all use.
 */
#include "app_style.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QtMath>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// Corner radius of the ring round buttons that have no box of their own (tool buttons, rail
// destinations, the password field's eye).
constexpr qreal kPlainButtonRingRadius = 10;

} // namespace

AppStyle::AppStyle() : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

// Only stores the values: it asks no widget to repaint or to compute its size again.
void AppStyle::setTheme(const AppTheme &theme)
{
    m_button = theme.button();
    m_focusRing = theme.scheme().focusRing;
}

void AppStyle::drawFocusRing(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color)
{
    constexpr qreal width = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    // A pen is centred on its path, so moving in by half its width keeps the whole 2 px line
    // inside `rect`.
    const QRectF ring = rect.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    // Limits the radius to half the shorter side: a 40 × 24 rect gives a ring of 38 × 22, so a
    // radius of 20 becomes 11.
    const qreal r = std::min({radius, ring.width() / 2, ring.height() / 2});
    painter.drawRoundedRect(ring, r, r);
    painter.restore();
}

// For a `host` that paints the ring of a child in its own paint code. `host` must be an ancestor
// of `part`, as mapTo requires, and needs focusRingSpace free around it, or the ring is clipped.
void AppStyle::drawFocusRingAround(QPainter &painter, const QWidget *host, const QWidget *part, qreal radius,
                                   const QColor &color)
{
    if (!part->hasFocus() || !host->window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    constexpr int space = AppTheme::focusRingSpace;
    const QRectF box(part->mapTo(host, QPoint(0, 0)), QSizeF(part->size()));
    drawFocusRing(painter, box.adjusted(-space, -space, space, space), radius + space, color);
}

void AppStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    if (qobject_cast<QAbstractButton *>(widget))
        widget->installEventFilter(this);
}

void AppStyle::unpolish(QWidget *widget)
{
    if (qobject_cast<QAbstractButton *>(widget))
        widget->removeEventFilter(this);
    QProxyStyle::unpolish(widget);
}

bool AppStyle::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<QAbstractButton *>(watched);
    if (!button)
        return QProxyStyle::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        // Enter and Return press the focused button everywhere, not only in dialogs.
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // The Enter key of the number pad carries KeypadModifier, so that one is ignored; Enter
        // with Shift, Ctrl or Alt goes on to the normal handling.
        if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && button->isEnabled()) {
            // A held key presses the button once; its repeats are swallowed by the return below.
            if (!key->isAutoRepeat())
                button->animateClick();
            return true;
        }
    } else if (event->type() == QEvent::FocusOut && !button->isEnabled()) {
        // Disabled while it had the keyboard: the toolkit moved it on to the next control, where a
        // second Enter would press something the user never chose.
        m_keyboardTakenFrom = button;
        m_keyboardGivenTo = QApplication::focusWidget();
    } else if (event->type() == QEvent::EnabledChange && button->isEnabled() && button == m_keyboardTakenFrom) {
        // The focus goes back only if it is still where it landed when the button lost it. If the
        // user has moved on since, it stays there.
        const bool untouched = QApplication::focusWidget() == m_keyboardGivenTo.data();
        m_keyboardTakenFrom = nullptr;
        if (untouched && button->isVisible() && button->isActiveWindow())
            button->setFocus(Qt::OtherFocusReason);
    } else if (event->type() == QEvent::MouseButtonPress) {
        // Working with the mouse again: rings show only from the next keyboard move on.
        button->window()->setAttribute(Qt::WA_KeyboardFocusChange, false);
    } else if (event->type() == QEvent::Paint && button->hasFocus() &&
               button->window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
        // The button paints itself, then the ring goes round it.
        static_cast<QObject *>(button)->event(event);
        // The direct call to event() above does not pass through event filters, so this filter is
        // not entered again for the same paint. Returning true below keeps the button from
        // painting a second time over the ring.
        QPainter painter(button);
        // The ring runs focusRingSpace outside a push button's box, so its radius grows by as much
        // to stay parallel to the corner.
        const qreal radius = button->inherits("QPushButton") ? m_button.radius + AppTheme::focusRingSpace
                                                                   : kPlainButtonRingRadius;
        drawFocusRing(painter, QRectF(button->rect()), radius, m_focusRing);
        return true;
    }
    return QProxyStyle::eventFilter(watched, event);
}

void AppStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                             const QWidget *widget) const
{
    // Buttons get the ring of eventFilter instead of the toolkit's inner focus rectangle.
    if (element == PE_FrameFocusRect && qobject_cast<const QAbstractButton *>(widget))
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// Cuts the top left and bottom right corners. A 100 × 40 rect at the origin with cut 8 runs (8,0),
// (100,0), (100,32), (92,40), (0,40), (0,8). The cut is not limited here, so it must be smaller
// than both sides.
QPainterPath AppStyle::bevelPath(const QRectF &rect, qreal cut)
{
    QPainterPath path;
    path.moveTo(rect.left() + cut, rect.top());
    path.lineTo(rect.right(), rect.top());
    path.lineTo(rect.right(), rect.bottom() - cut);
    path.lineTo(rect.right() - cut, rect.bottom());
    path.lineTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + cut);
    path.closeSubpath();
    return path;
}

bool AppStyle::isBevelled(const QWidget *widget) const
{
    if (m_button.bevel <= 0 || !qobject_cast<const QPushButton *>(widget))
        return false;
    // A button without the property yields an empty string and counts as raised.
    const QString kind = widget->property("buttonKind").toString();
    return kind.isEmpty() || kind == u"raised"_s;
}

void AppStyle::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                           const QWidget *widget) const
{
    // Only the button's background is replaced; its text and icon still come from the base style.
    if (element != CE_PushButtonBevel || !isBevelled(widget)) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    const bool enabled = option->state & State_Enabled;
    const bool pressed = option->state & (State_Sunken | State_On);
    const bool hovered = option->state & State_MouseOver;
    const qreal width = m_button.borderWidth;
    // Leaves room for the focus ring, plus half the line, since the pen is centred on the path.
    const qreal inset = AppTheme::focusRingSpace + width / 2;
    const QRectF area = QRectF(option->rect).adjusted(inset, inset, -inset, -inset);
    const QPainterPath path = bevelPath(area, m_button.bevel);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QColor fill = m_button.background;
    // Pressed wins over hovered, and a disabled button keeps the plain background.
    if (enabled && (pressed || hovered))
        fill = withOpacity(m_button.border, pressed ? 0.18 : 0.08);
    painter->fillPath(path, fill);
    const QColor line = enabled ? m_button.border : withOpacity(m_button.border, 0.38);
    painter->setPen(QPen(line, width));
    painter->drawPath(path);
    painter->restore();
}

QSize AppStyle::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &contentsSize,
                                 const QWidget *widget) const
{
    if (type != CT_PushButton || !isBevelled(widget))
        return QProxyStyle::sizeFromContents(type, option, contentsSize, widget);
    // The border is rounded up to whole pixels so the box is not too small. With padding 16,
    // border 1.5 and ring space 3, a 60 px wide content needs 60 + 2 × (16 + 2 + 3) = 102.
    const int border = qCeil(m_button.borderWidth);
    const int ring = AppTheme::focusRingSpace;
    return {contentsSize.width() + 2 * (m_button.padding.width() + border + ring),
            contentsSize.height() + 2 * (m_button.padding.height() + border + ring)};
}

} // namespace kavrel
