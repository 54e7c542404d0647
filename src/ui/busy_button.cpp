/*
 * Swaps a push button's caption for a progress ring while work runs. The busy and available flags
 * are kept apart, and both setters end in refresh(), which derives the enabled state and the
 * ring's visibility from them.
 */
#include "busy_button.h"

#include "progress_ring.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kavrel {

namespace {

constexpr int kRingDiameter = 18;
constexpr qreal kRingStroke = 2;

} // namespace

BusyButton::BusyButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent), m_ring(new ProgressRing(kRingDiameter, kRingStroke, this))
{
    m_ring->hide();
}

void BusyButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    refresh();
}

// A change made while busy is only remembered: with false passed mid-task, the button stays
// disabled after setBusy(false).
void BusyButton::setAvailable(bool available)
{
    m_available = available;
    refresh();
}

void BusyButton::refresh()
{
    setEnabled(m_available && !m_busy);
    setAccessibleDescription(m_busy ? QStringLiteral("正在处理") : QString());
    m_ring->setVisible(m_busy);
    update();
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    m_ring->move((width() - m_ring->width()) / 2, (height() - m_ring->height()) / 2);
}

void BusyButton::paintEvent(QPaintEvent *event)
{
    if (!m_busy) {
        QPushButton::paintEvent(event);
        return;
    }
    // The button without its caption; the ring stands in its place.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Only this paint's copy of the option is emptied, so text() keeps the caption for later.
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace kavrel
