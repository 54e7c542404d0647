/*
 * Paints a turning arc driven by a looping animation, and a push button that shows it in place of
 * its caption. Each animation step requests a repaint, and paintEvent() reads the current angle
 * back from the animation. Show and hide events start and stop that animation, so the button
 * controls the turning just by changing the spinner's visibility.
 */
#include "busy_spinner.h"

#include "app_theme.h"
#include "widget_environment.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVariantAnimation>

namespace kavrel {

namespace {

constexpr int kTurnMs = 1000;
constexpr int kButtonSpinner = 18;

} // namespace

BusySpinner::BusySpinner(int diameter, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("busySpinner"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("正在处理"));
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(kTurnMs);
    m_turn->setLoopCount(-1);
    // The angle isn't stored anywhere else; a step only has to trigger a repaint.
    connect(m_turn, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void BusySpinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

bool BusySpinner::isSpinning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

QSize BusySpinner::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Resolved at paint time, so without a colour of its own the spinner picks up a new theme at
    // its next repaint.
    const QColor color = m_color.isValid() ? m_color : activeTheme().scheme().primary;
    // A diameter of 28 gives a stroke of about 3.1; 18 gives exactly 2, and smaller ones stay at
    // 2.
    const qreal stroke = qMax(2.0, m_diameter / 9.0);
    // A pen is centred on its outline, so half the stroke is inset on each side to keep the ring
    // from being clipped.
    const QRectF box = QRectF(rect()).adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    painter.setPen(QPen(withOpacity(color, 0.18), stroke));
    painter.drawEllipse(box);
    painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    const qreal angle = m_turn->currentValue().toReal();
    // Qt counts angles in sixteenths of a degree, anticlockwise: a quarter-and-a-bit arc turning clockwise.
    painter.drawArc(box, qRound(-angle * 16), 100 * 16);
}

void BusySpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_turn->start();
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_turn->stop();
}

BusyButton::BusyButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent), m_spinner(new BusySpinner(kButtonSpinner, this))
{
    // Hidden explicitly, or the child would appear together with the button.
    m_spinner->hide();
}

void BusyButton::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    refresh();
}

void BusyButton::setAvailable(bool available)
{
    m_available = available;
    refresh();
}

void BusyButton::refresh()
{
    // Both flags must agree, so the end of a task doesn't enable a button made unavailable
    // meanwhile.
    setEnabled(m_available && !m_busy);
    setAccessibleDescription(m_busy ? m_spinner->accessibleName() : QString());
    m_spinner->setVisible(m_busy);
    update();
}

void BusyButton::resizeEvent(QResizeEvent *event)
{
    QPushButton::resizeEvent(event);
    m_spinner->move((width() - m_spinner->width()) / 2, (height() - m_spinner->height()) / 2);
}

void BusyButton::paintEvent(QPaintEvent *event)
{
    if (!m_busy) {
        QPushButton::paintEvent(event);
        return;
    }
    // The button without its caption; the spinner child stands in its place.
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    option.icon = QIcon();
    painter.drawControl(QStyle::CE_PushButton, option);
}

} // namespace kavrel
