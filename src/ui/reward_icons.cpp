/*
 * Draws small line icons from shapes given on a square grid of 24 units, which the painter's
 * transform fits to the requested box. The same drawing code serves direct painting and the making
 * of icons, so both look alike at a given size and colour.
 */
#include "reward_icons.h"

#include "icons.h"

#include <QPainter>
#include <QPainterPath>

namespace kavrel {

namespace {

constexpr qreal kGrid = 24;
constexpr qreal kStroke = 1.9;

} // namespace

void paintRewardIcon(QPainter &painter, RewardIcon kind, const QRectF &box, const QColor &color)
{
    const qreal side = qMin(box.width(), box.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The grid is centred in the box and scaled evenly. A 48 by 30 box at the origin gives a side
    // of 30, an offset of (9, 0) and a scale of 1.25, so the 1.9 stroke becomes 2.375 wide.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(side / kGrid, side / kGrid);
    const QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // Cases leave with break, not return, so that the restore below gives the caller its painter
    // state back.
    switch (kind) {
    case RewardIcon::calendar:
        painter.drawRoundedRect(QRectF(4, 5.5, 16, 14.5), 2.5, 2.5);
        painter.drawLine(QPointF(4, 10), QPointF(20, 10));
        painter.drawLine(QPointF(8.5, 3.5), QPointF(8.5, 7));
        painter.drawLine(QPointF(15.5, 3.5), QPointF(15.5, 7));
        painter.strokePath(polylinePath({{9, 15}, {11, 17}, {15, 13}}), pen);
        break;
    case RewardIcon::dice:
        painter.drawRoundedRect(QRectF(4, 4, 16, 16), 3.5, 3.5);
        // Without a pen the dots keep their radius of 1.35; the stroke would add 0.95 to it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (const QPointF &dot : {QPointF(8.5, 8.5), QPointF(12, 12), QPointF(15.5, 15.5), QPointF(15.5, 8.5),
                                   QPointF(8.5, 15.5)})
            painter.drawEllipse(dot, 1.35, 1.35);
        break;
    case RewardIcon::coin:
        painter.drawEllipse(QRectF(3.5, 3.5, 17, 17));
        painter.drawEllipse(QRectF(7, 7, 10, 10));
        painter.drawLine(QPointF(12, 9.5), QPointF(12, 14.5));
        break;
    case RewardIcon::award:
        painter.drawEllipse(QRectF(6, 3, 12, 12));
        // The ribbon ends start just inside the circle's line, about 5.7 units from its centre
        // against a radius of 6, so the strokes join without a gap.
        painter.strokePath(polylinePath({{8.5, 13.5}, {7, 21}, {12, 18.5}, {17, 21}, {15.5, 13.5}}), pen);
        painter.drawEllipse(QRectF(9.5, 6.5, 5, 5));
        break;
    case RewardIcon::sparkle: {
        QPainterPath star;
        star.moveTo(12, 2.5);
        // The control points lie close to the centre (12, 12), which pulls the sides inward and
        // leaves four narrow tips.
        star.quadTo(13, 11, 21.5, 12);
        star.quadTo(13, 13, 12, 21.5);
        star.quadTo(11, 13, 2.5, 12);
        star.quadTo(11, 11, 12, 2.5);
        painter.setPen(Qt::NoPen);
        painter.fillPath(star, color);
        break;
    }
    case RewardIcon::plus:
        painter.drawEllipse(QRectF(3.5, 3.5, 17, 17));
        painter.drawLine(QPointF(12, 8), QPointF(12, 16));
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case RewardIcon::clock:
        painter.drawEllipse(QRectF(3.5, 3.5, 17, 17));
        // Both hands form one path, so they meet at the centre in a round join.
        painter.strokePath(polylinePath({{12, 7.5}, {12, 12}, {15, 14}}), pen);
        break;
    case RewardIcon::image:
        painter.drawRoundedRect(QRectF(3.5, 5, 17, 14), 2.5, 2.5);
        painter.strokePath(polylinePath({{5, 17}, {10, 11.5}, {13.5, 15}, {15.5, 13}, {19, 16.5}}), pen);
        painter.drawEllipse(QPointF(15.5, 9), 1.4, 1.4);
        break;
    }
    painter.restore();
}

QIcon makeRewardIcon(RewardIcon kind, const QColor &color, int size)
{
    return sharedIcon("reward", static_cast<int>(kind), color, size, [&] {
        // The drawing function holds its own copies of kind, colour and size, so it does not rely
        // on this call's parameters still existing.
        return paintedIcon(size, [kind, color, size](QPainter &painter) {
            paintRewardIcon(painter, kind, QRectF(0, 0, size, size), color);
        });
    });
}

} // namespace kavrel
