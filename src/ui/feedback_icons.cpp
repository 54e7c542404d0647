/*
 * Strokes line icons from fixed grid points and wraps them as QIcons. makeFeedbackIcon gives
 * sharedIcon a callback that paints through paintFeedbackIcon, which also serves callers with a
 * painter of their own. beginGridIcon readies the painter and returns the pen.
 */
#include "feedback_icons.h"

#include "icons.h"

#include <QPainter>
#include <QPainterPath>

namespace kavrel {

namespace {

// Closing the subpath joins the last point to the first, so callers list each corner once.
QPainterPath closedPath(std::initializer_list<QPointF> points)
{
    QPainterPath path = polylinePath(points);
    path.closeSubpath();
    return path;
}

} // namespace

void paintFeedbackIcon(QPainter &painter, FeedbackIcon kind, const QRectF &box, const QColor &color)
{
    const QPen pen = beginGridIcon(painter, box, color);
    switch (kind) {
    case FeedbackIcon::forum:
        // The front bubble with its tail, and the edge of the one behind it.
        painter.strokePath(closedPath({{3, 4}, {15, 4}, {15, 13}, {8, 13}, {4.5, 16.5}, {4.5, 13}, {3, 13}}), pen);
        painter.strokePath(polylinePath({{17.5, 8}, {21, 8}, {21, 17}, {19.5, 17}, {19.5, 20.5}, {16, 17}, {9, 17},
                                         {9, 15.5}}),
                           pen);
        break;
    case FeedbackIcon::send:
        painter.strokePath(closedPath({{3, 4}, {21, 12}, {3, 20}, {5.5, 12}}), pen);
        painter.strokePath(polylinePath({{5.5, 12}, {12, 12}}), pen);
        break;
    case FeedbackIcon::tag:
        painter.strokePath(closedPath({{3.5, 3.5}, {12, 3.5}, {20.5, 12}, {12, 20.5}, {3.5, 12}}), pen);
        // strokePath is handed its pen, but drawEllipse uses the painter's own.
        painter.setPen(pen);
        painter.drawEllipse(QPointF(8, 8), 1.3, 1.3);
        break;
    case FeedbackIcon::folder:
        painter.strokePath(closedPath({{3, 5.5}, {9.5, 5.5}, {11.5, 7.5}, {21, 7.5}, {21, 19}, {3, 19}}), pen);
        break;
    case FeedbackIcon::reply: {
        painter.strokePath(polylinePath({{9.5, 5}, {4, 10.5}, {9.5, 16}}), pen);
        // The shaft starts at the arrowhead's tip, (4, 10.5), so both strokes must move together.
        QPainterPath curve;
        curve.moveTo(4, 10.5);
        curve.lineTo(13, 10.5);
        curve.cubicTo(18, 10.5, 20.5, 13.5, 20.5, 19);
        painter.strokePath(curve, pen);
        break;
    }
    }
    // A case must leave by break: returning early would skip this and leave the caller's painter
    // changed.
    painter.restore();
}

QIcon makeFeedbackIcon(FeedbackIcon kind, const QColor &color, int size)
{
    // Both lambdas refer to this call's arguments, so they must not run after it returns.
    return sharedIcon("feedback", static_cast<int>(kind), color, size, [&] {
        return paintedIconFadingWhenDisabled(
            size, [&](QPainter &painter) { paintFeedbackIcon(painter, kind, QRectF(0, 0, size, size), color); });
    });
}

} // namespace kavrel
