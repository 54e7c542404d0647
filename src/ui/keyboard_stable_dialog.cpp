/*
 * Places a content widget in a panel at the top centre of the area and paints the panel behind it.
 * relayout() computes the panel's rectangle, and painting and mouse handling both rely on that
 * stored result. It runs again when the widget is resized, the insets change or the content asks
 * for a new layout.
 */
#include "keyboard_stable_dialog.h"

#include "app_theme.h"
#include "widget_environment.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kavrel {

KeyboardStableDialog::KeyboardStableDialog(QWidget *content, QMargins insets, Shape shape, QWidget *parent)
    : QWidget(parent), m_content(content), m_insets(insets), m_shape(shape)
{
    setObjectName(QStringLiteral("keyboardStableDialog"));
    if (content) {
        content->setParent(this);
        content->installEventFilter(this);
        // setParent() hides a widget, so it has to be shown again.
        content->show();
    }
}

void KeyboardStableDialog::setInsets(QMargins insets)
{
    m_insets = insets;
    // The size hints include the insets, so the parent's layout has to be told as well.
    updateGeometry();
    relayout();
}

void KeyboardStableDialog::setShape(const Shape &shape)
{
    m_shape = shape;
    update();
}

int KeyboardStableDialog::contentHeightFor(int width) const
{
    if (!m_content)
        return 0;
    const int wanted =
        m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
    // The height for a width may come out below the content's minimum, which then wins.
    return qMax(wanted, m_content->minimumSizeHint().height());
}

QSize KeyboardStableDialog::sizeHint() const
{
    const QSize hint = m_content ? m_content->sizeHint() : QSize();
    return hint.grownBy(m_insets);
}

QSize KeyboardStableDialog::minimumSizeHint() const
{
    const QSize hint = m_content ? m_content->minimumSizeHint() : QSize();
    return hint.grownBy(m_insets);
}

void KeyboardStableDialog::relayout()
{
    const QRect area = rect().marginsRemoved(m_insets);
    if (!m_content || area.isEmpty()) {
        // An empty panel paints nothing and contains no point, so presses go on to the parent.
        m_panel = QRect();
        return;
    }
    // With a width of 400 and side insets of 18 the area is 364 wide; content limited to 300 gets
    // a panel of 300 starting at 18 + 32 = 50. Content without a maximum width fills the area.
    const int width =
        qMin(area.width(), qMax(m_content->minimumSizeHint().width(), m_content->maximumWidth()));
    const int height = qMin(area.height(), contentHeightFor(width));
    m_panel = QRect(area.left() + (area.width() - width) / 2, area.top(), width, height);
    m_content->setGeometry(m_panel);
    update();
}

bool KeyboardStableDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The content asks for another size (text shown or hidden): the panel follows at once.
    if (watched == m_content && event->type() == QEvent::LayoutRequest)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void KeyboardStableDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void KeyboardStableDialog::mousePressEvent(QMouseEvent *event)
{
    if (m_panel.contains(event->position().toPoint()))
        event->accept(); // a press on the panel is not a press on the barrier
    else
        event->ignore();
}

void KeyboardStableDialog::mouseReleaseEvent(QMouseEvent *event)
{
    // A release follows the same rule as a press.
    mousePressEvent(event);
}

void KeyboardStableDialog::paintEvent(QPaintEvent *)
{
    if (m_panel.isEmpty())
        return;
    const AppTheme &theme = activeTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal half = m_shape.borderWidth / 2;
    QPainterPath panel;
    panel.addRoundedRect(QRectF(m_panel).adjusted(half, half, -half, -half), m_shape.radius, m_shape.radius);
    painter.fillPath(panel, theme.scheme().dialogSurface);
    // A pen of width 0 would still draw a one-pixel line, so a shape without a border skips this
    // step.
    if (m_shape.borderWidth > 0) {
        painter.setPen(QPen(withOpacity(theme.scheme().primary, m_shape.borderOpacity), m_shape.borderWidth));
        painter.drawPath(panel);
    }
}

} // namespace kavrel
