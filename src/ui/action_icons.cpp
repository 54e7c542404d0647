/*
 * Paints line icons as vector strokes and wraps them in a QIcon. paintActionIcon asks
 * beginGridIcon for a pen, draws one icon in grid coordinates in its switch, and restores the
 * painter at the end. makeActionIcon hands that same routine to sharedIcon and paintedIcon as a
 * callback, so a direct painting and an icon of the same kind come from the same strokes.
 */
#include "action_icons.h"

#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kavrel {

void paintActionIcon(QPainter &painter, ActionIcon kind, const QRectF &box, const QColor &color)
{
    const QPen pen = beginGridIcon(painter, box, color);
    // strokePath gets the pen as an argument, but drawRoundedRect, drawEllipse and drawLine below
    // use the painter's own pen, so it has to be set too.
    painter.setPen(pen);

    switch (kind) {
    case ActionIcon::copy:
        painter.drawRoundedRect(QRectF(9, 9, 11, 11), 2, 2);
        painter.strokePath(polylinePath({{15, 5.5}, {15, 5}, {6, 4}, {4, 4}, {4, 15}, {5.5, 15}}), pen);
        break;
    case ActionIcon::remove:
        painter.strokePath(polylinePath({{4, 6.5}, {20, 6.5}}), pen);
        painter.strokePath(polylinePath({{9, 6.5}, {9.5, 4}, {14.5, 4}, {15, 6.5}}), pen);
        painter.strokePath(polylinePath({{6, 6.5}, {7, 20}, {17, 20}, {18, 6.5}}), pen);
        painter.strokePath(polylinePath({{10, 10.5}, {10, 16}}), pen);
        painter.strokePath(polylinePath({{14, 10.5}, {14, 16}}), pen);
        break;
    case ActionIcon::refresh: {
        QPainterPath arc;
        // Angles run counter-clockwise from three o'clock, so the arc goes from 60 to 350 degrees
        // and leaves a gap of 70. Without arcMoveTo, arcTo would first draw a line from the origin
        // to the arc's start, which is where the arrow head sits.
        arc.arcMoveTo(QRectF(4.5, 4.5, 15, 15), 60);
        arc.arcTo(QRectF(4.5, 4.5, 15, 15), 60, 290);
        painter.strokePath(arc, pen);
        painter.strokePath(polylinePath({{16.3, 2.8}, {16.3, 6.4}, {12.8, 6.4}}), pen);
        break;
    }
    case ActionIcon::search:
        painter.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        // The circle's rim crosses the diagonal at about 15.1 (10.5 + 6.5 × 0.707), so the handle
        // starts just outside it.
        painter.drawLine(QPointF(15.3, 15.3), QPointF(20.5, 20.5));
        break;
    case ActionIcon::clear:
        painter.drawLine(QPointF(6.5, 6.5), QPointF(17.5, 17.5));
        painter.drawLine(QPointF(17.5, 6.5), QPointF(6.5, 17.5));
        break;
    case ActionIcon::sweep:
        painter.strokePath(polylinePath({{19, 3.5}, {12.5, 11}}), pen);
        painter.strokePath(polylinePath({{9, 9.5}, {15, 14.5}, {12, 20.5}, {3.5, 14}, {9, 9.5}}), pen);
        painter.strokePath(polylinePath({{7.5, 17.2}, {10, 14.2}}), pen);
        break;
    case ActionIcon::like:
    case ActionIcon::liked: {
        QPainterPath heart;
        heart.moveTo(12, 20);
        heart.cubicTo(5, 15, 3, 11.5, 3.5, 8.5);
        heart.cubicTo(4, 5, 8.5, 3.5, 12, 7.5);
        heart.cubicTo(15.5, 3.5, 20, 5, 20.5, 8.5);
        heart.cubicTo(21, 11.5, 19, 15, 12, 20);
        // The filled and the plain heart share one path; the fill goes first so that the outline
        // lies on top.
        if (kind == ActionIcon::liked)
            painter.fillPath(heart, color);
        painter.strokePath(heart, pen);
        break;
    }
    case ActionIcon::favorite:
    case ActionIcon::favorited: {
        // The last point repeats the first, so the stroke goes all the way round.
        const QPainterPath mark = polylinePath({{6, 3.5}, {18, 3.5}, {18, 20.5}, {12, 16}, {6, 20.5}, {6, 3.5}});
        if (kind == ActionIcon::favorited)
            painter.fillPath(mark, color);
        painter.strokePath(mark, pen);
        break;
    }
    case ActionIcon::comment: {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(3.5, 4, 17, 12.5), 3, 3);
        painter.strokePath(bubble, pen);
        painter.strokePath(polylinePath({{8, 16.5}, {7.5, 20.5}, {12.5, 16.5}}), pen);
        break;
    }
    case ActionIcon::doneAll:
        painter.strokePath(polylinePath({{2, 12.5}, {6.5, 17}, {15.5, 8}}), pen);
        painter.strokePath(polylinePath({{10.5, 15.5}, {12, 17}, {21.5, 7.5}}), pen);
        break;
    }
    // This function makes no save of its own and relies on beginGridIcon for the matching one. A
    // case must therefore leave with break, not return.
    painter.restore();
}

QIcon makeActionIcon(ActionIcon kind, const QColor &color, int size)
{
    // The outer lambda captures by reference, so it must run before this function returns; the
    // inner one carries its own copies.
    return sharedIcon("action", static_cast<int>(kind), color, size, [&] {
        return paintedIcon(size, [kind, color, size](QPainter &painter) {
            paintActionIcon(painter, kind, QRectF(0, 0, size, size), color);
        });
    });
}

} // namespace kavrel
