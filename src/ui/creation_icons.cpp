/*
 * Draws the creation icons as strokes on a 24-unit grid and wraps them as QIcons.
 * paintCreationIcon sets up the grid and pen once, draws one kind and restores the painter;
 * makeCreationIcon runs the same drawing through the shared icon helpers.
 */
#include "creation_icons.h"

#include "icons.h"

#include <QPainter>
#include <QPainterPath>

namespace kavrel {

namespace {


void stroke(QPainter &painter, const QPen &pen, std::initializer_list<QPointF> points)
{
    painter.strokePath(polylinePath(points), pen);
}

/// A closed outline through `points`.
QPainterPath closedPath(std::initializer_list<QPointF> points)
{
    // Closing the subpath gives the first corner a proper join instead of two loose line ends.
    QPainterPath path = polylinePath(points);
    path.closeSubpath();
    return path;
}

/// A picture frame with a mountain, its top-right corner left open for a badge.
void openFrame(QPainter &painter, const QPen &pen)
{
    // The frame stops at x = 13 on top and y = 11 on the right; the plus and the magnifier are
    // drawn in that gap.
    stroke(painter, pen, {{13, 4.5}, {4, 4.5}, {4, 19.5}, {19.5, 19.5}, {19.5, 11}});
    stroke(painter, pen, {{4.5, 17}, {9, 12.5}, {12.5, 16}, {14.5, 14}, {19, 18.5}});
}

} // namespace

void paintCreationIcon(QPainter &painter, CreationIcon kind, const QRectF &box, const QColor &color)
{
    // The restore at the end pairs with the state saved here, so each case has to leave by break,
    // not return.
    const QPen pen = beginGridIcon(painter, box, color);

    switch (kind) {
    case CreationIcon::lightning:
        painter.strokePath(closedPath({{13.5, 2.5}, {5, 13.5}, {11.5, 13.5}, {10.5, 21.5}, {19, 10.5}, {12.5, 10.5}}),
                           pen);
        break;
    case CreationIcon::bookmark:
        painter.strokePath(closedPath({{6.5, 3.5}, {17.5, 3.5}, {17.5, 20.5}, {12, 16.5}, {6.5, 20.5}}), pen);
        break;
    case CreationIcon::route: {
        // Two stops joined by a winding road.
        painter.setPen(pen);
        painter.drawEllipse(QPointF(6, 5.5), 2.2, 2.2);
        painter.drawEllipse(QPointF(18, 18.5), 2.2, 2.2);
        QPainterPath road;
        // The road runs from the bottom of the first circle, 5.5 + 2.2 = 7.7, to the top of the
        // second, 18.5 - 2.2 = 16.3.
        road.moveTo(6, 7.7);
        road.cubicTo(6, 14.5, 18, 9.5, 18, 16.3);
        painter.strokePath(road, pen);
        break;
    }
    case CreationIcon::edit:
        painter.strokePath(closedPath({{4, 20}, {4.8, 15.6}, {15.5, 4.9}, {19.1, 8.5}, {8.4, 19.2}}), pen);
        stroke(painter, pen, {{13.2, 7.2}, {16.8, 10.8}});
        break;
    case CreationIcon::addPhoto:
        openFrame(painter, pen);
        stroke(painter, pen, {{18.5, 2.5}, {18.5, 8.5}});
        stroke(painter, pen, {{15.5, 5.5}, {21.5, 5.5}});
        break;
    case CreationIcon::imageSearch:
        openFrame(painter, pen);
        // drawEllipse and drawLine use the painter's own pen, whereas the stroke helper is handed
        // one.
        painter.setPen(pen);
        painter.drawEllipse(QPointF(17.2, 6.2), 2.8, 2.8);
        painter.drawLine(QPointF(19.3, 8.3), QPointF(21.5, 10.5));
        break;
    case CreationIcon::expand:
        // Two corners drawn apart along the diagonal.
        stroke(painter, pen, {{14, 4}, {20, 4}, {20, 10}});
        stroke(painter, pen, {{20, 4}, {13.5, 10.5}});
        stroke(painter, pen, {{10, 20}, {4, 20}, {4, 14}});
        stroke(painter, pen, {{4, 20}, {10.5, 13.5}});
        break;
    case CreationIcon::close:
        stroke(painter, pen, {{6, 6}, {18, 18}});
        stroke(painter, pen, {{18, 6}, {6, 18}});
        break;
    }
    painter.restore();
}

QIcon makeCreationIcon(CreationIcon kind, const QColor &color, int size)
{
    // The set name keeps these kind numbers apart from those of other icon enums. The lambdas
    // capture the parameters by reference, so they must run before this function returns.
    return sharedIcon("creation", static_cast<int>(kind), color, size, [&] {
        return paintedIconFadingWhenDisabled(
            size, [&](QPainter &painter) { paintCreationIcon(painter, kind, QRectF(0, 0, size, size), color); });
    });
}

} // namespace kavrel
