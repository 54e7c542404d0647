/*
 * Strokes small line icons in 24-unit grid coordinates and hands them out as QIcons. makeMediaIcon
 * passes a callback through the shared icon helpers, and that callback runs paintMediaIcon on a
 * square box of the icon's size. paintMediaIcon also works directly on a caller's painter: it
 * takes its pen from beginGridIcon, draws one kind and restores the painter at the end.
 */
#include "media_icons.h"

#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace kavrel {

namespace {


void magnifier(QPainter &painter, const QPen &pen, bool plus)
{
    painter.setPen(pen);
    painter.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
    // The handle starts 4.8 units right of and below the centre, about 6.8 away, so it begins just
    // outside the ring's radius of 6.5.
    painter.drawLine(QPointF(15.3, 15.3), QPointF(20.5, 20.5));
    painter.drawLine(QPointF(7.6, 10.5), QPointF(13.4, 10.5));
    if (plus)
        painter.drawLine(QPointF(10.5, 7.6), QPointF(10.5, 13.4));
}

} // namespace

void paintMediaIcon(QPainter &painter, MediaIcon kind, const QRectF &box, const QColor &color)
{
    const QPen pen = beginGridIcon(painter, box, color);

    switch (kind) {
    case MediaIcon::download:
        painter.strokePath(polylinePath({{12, 4}, {12, 15}}), pen);
        painter.strokePath(polylinePath({{7.5, 10.5}, {12, 15}, {16.5, 10.5}}), pen);
        painter.strokePath(polylinePath({{5, 16.5}, {5, 19.5}, {19, 19.5}, {19, 16.5}}), pen);
        break;
    case MediaIcon::brokenImage: {
        // A picture frame torn along a zigzag, with a mountain in the lower half.
        painter.strokePath(polylinePath({{4, 11}, {4, 4.5}, {20, 4.5}, {20, 9.5}, {16.5, 12.5}, {12.5, 9.5},
                                     {8.5, 12.5}, {4, 11}}),
                           pen);
        // The lower tear is the upper one moved down by 4 units (12.5 becomes 16.5 at x = 8.5),
        // which keeps the gap even.
        painter.strokePath(polylinePath({{4, 15}, {8.5, 16.5}, {12.5, 13.5}, {16.5, 16.5}, {20, 13.5}, {20, 19.5},
                                     {4, 19.5}, {4, 15}}),
                           pen);
        // Filled without an outline, as a stroke would make the dot larger than its radius of 1.3.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(8.5, 8), 1.3, 1.3);
        break;
    }
    case MediaIcon::back:
        painter.strokePath(polylinePath({{19.5, 12}, {4.5, 12}}), pen);
        painter.strokePath(polylinePath({{10.5, 6}, {4.5, 12}, {10.5, 18}}), pen);
        break;
    case MediaIcon::previous:
        painter.strokePath(polylinePath({{14.5, 6}, {8.5, 12}, {14.5, 18}}), pen);
        break;
    case MediaIcon::next:
        painter.strokePath(polylinePath({{9.5, 6}, {15.5, 12}, {9.5, 18}}), pen);
        break;
    case MediaIcon::zoomIn:
        magnifier(painter, pen, true);
        break;
    case MediaIcon::zoomOut:
        magnifier(painter, pen, false);
        break;
    case MediaIcon::fitWindow:
        // Four corners pointing outwards: the picture fills the window.
        painter.strokePath(polylinePath({{4, 9}, {4, 4}, {9, 4}}), pen);
        painter.strokePath(polylinePath({{15, 4}, {20, 4}, {20, 9}}), pen);
        painter.strokePath(polylinePath({{20, 15}, {20, 20}, {15, 20}}), pen);
        painter.strokePath(polylinePath({{9, 20}, {4, 20}, {4, 15}}), pen);
        break;
    }
    // Cases must break, not return, to get here; otherwise the caller's painter would keep this
    // icon's state.
    painter.restore();
}

QIcon makeMediaIcon(MediaIcon kind, const QColor &color, int size)
{
    // The lambdas capture this call's arguments by reference, so they must not be kept after it
    // returns.
    return sharedIcon("media", static_cast<int>(kind), color, size, [&] {
        return paintedIconFadingWhenDisabled(
            size, [&](QPainter &painter) { paintMediaIcon(painter, kind, QRectF(0, 0, size, size), color); });
    });
}

} // namespace kavrel
