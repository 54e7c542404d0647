/*
 * Draws a three-quarter arc whose start angle is driven by an endless animation. Each animation
 * step stores the angle and asks for a repaint, and the animation runs only while the widget is
 * shown. Painting reads just the stored angle, so a ring that stands still is drawn the same way.
 */
#include "progress_ring.h"

#include "app_theme.h"
#include "widget_environment.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kavrel {

namespace {

constexpr int kTurnMs = 1100;
constexpr int kArcDegrees = 270;

} // namespace

ProgressRing::ProgressRing(int diameter, qreal stroke, QWidget *parent)
    : QWidget(parent), m_diameter(diameter), m_stroke(stroke), m_turn(new QVariantAnimation(this))
{
    setFixedSize(diameter, diameter);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    // A full turn ends where it began, since 360 and 0 degrees draw the same arc, so the loop has
    // no visible jump.
    m_turn->setDuration(kTurnMs);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void ProgressRing::setColor(std::optional<QColor> color)
{
    m_color = color;
    update();
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A looping animation stands still when motion is reduced.
    if (!reducedMotionFor(this))
        m_turn->start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    m_turn->stop();
    QWidget::hideEvent(event);
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_color.value_or(activeTheme().scheme().primary);
    painter.setPen(QPen(color, m_stroke, Qt::SolidLine, Qt::RoundCap));
    // Half the stroke lies outside the circle's line, so a stroke of 3 needs 1.5 plus a margin of
    // 0.5, making 2 pixels on each side.
    const qreal inset = m_stroke / 2 + 0.5;
    const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    // QPainter angles are in sixteenths of a degree, counter-clockwise; the ring turns clockwise.
    painter.drawArc(circle, qRound(-m_angle * 16), kArcDegrees * 16);
}

} // namespace kavrel
