/*
 * Paints a fixed-size widget with the application icon in layers from back to front: a fading
 * glow, a tinted frame with an outline, then the pixmap clipped to rounded corners. setAccent()
 * stores the colour and schedules a repaint; paintEvent() derives its rectangles from the widget's
 * size.
 */
#include "framed_app_icon.h"

#include "app_assets.h"
#include "app_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace kavrel {

namespace {

constexpr int kFrame = 6;     // between the icon and the frame's outer edge
constexpr int kGlowRoom = 22; // around the frame, for the glow
constexpr qreal kIconRadius = 24;

} // namespace

FramedAppIcon::FramedAppIcon(QWidget *parent)
    : QWidget(parent), m_icon(appIcon())
{
    setObjectName(QStringLiteral("framedAppIcon"));
    // Both margins count twice: 104 + 2 * (6 + 22) = 160 pixels a side.
    const int side = iconSize + 2 * (kFrame + kGlowRoom);
    setFixedSize(side, side);
}

void FramedAppIcon::setAccent(const QColor &accent)
{
    m_accent = accent;
    update();
}

void FramedAppIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame = QRectF(rect()).adjusted(kGlowRoom, kGlowRoom, -kGlowRoom, -kGlowRoom);
    const qreal frameRadius = kIconRadius + kFrame;

    // The glow: rings of the accent fading outwards.
    painter.setPen(Qt::NoPen);
    // The rings are drawn largest first and overlap, so the tint builds up towards the frame: step
    // 22 adds 0.01 opacity, step 2 about 0.055.
    for (int step = kGlowRoom; step > 0; step -= 2) {
        const qreal t = qreal(step) / kGlowRoom;
        painter.setBrush(withOpacity(m_accent, 0.05 * (1 - t) + 0.01));
        painter.drawRoundedRect(frame.adjusted(-step, -step, step, step), frameRadius + step, frameRadius + step);
    }

    painter.setBrush(withOpacity(m_accent, 0.16));
    painter.setPen(QPen(withOpacity(m_accent, 0.85), 2));
    // The 2 pixel pen is centred on the path, so an inset of 1 keeps the outline within the frame.
    painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), frameRadius, frameRadius);

    const QRectF icon = frame.adjusted(kFrame, kFrame, -kFrame, -kFrame);
    QPainterPath clip;
    clip.addRoundedRect(icon, kIconRadius, kIconRadius);
    painter.setClipPath(clip);
    painter.drawPixmap(icon, m_icon, QRectF(m_icon.rect()));
}

} // namespace kavrel
