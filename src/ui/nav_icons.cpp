#include "nav_icons.h"

#include "icons.h"

#include <QPainter>
#include <QPainterPath>

namespace kavrel {

namespace {

constexpr qreal kGrid = 24;
constexpr qreal kStroke = 1.8;

// Each icon is a shape on a 24-unit grid: an area (`body`) and lines (`marks`). The outlined form
// strokes both; the filled form fills the area and cuts the lines inside it out.
struct Shape
{
    QPainterPath body;  ///< filled in the selected form
    QPainterPath marks; ///< always stroked (lines that are not areas)
};

Shape galleryShape()
{
    Shape s;
    s.body.addRoundedRect(QRectF(7, 3, 14, 14), 2, 2);
    s.marks.moveTo(3, 7);
    s.marks.lineTo(3, 19);
    s.marks.quadTo(3, 21, 5, 21);
    s.marks.lineTo(17, 21);
    return s;
}

Shape wandShape()
{
    Shape s;
    QPainterPath stick;
    stick.moveTo(4, 20);
    stick.lineTo(14, 10);
    s.marks = stick;
    // A four-pointed star at the wand's tip.
    s.body.moveTo(17, 2.5);
    s.body.lineTo(18.2, 5.8);
    s.body.lineTo(21.5, 7);
    s.body.lineTo(18.2, 8.2);
    s.body.lineTo(17, 11.5);
    s.body.lineTo(15.8, 8.2);
    s.body.lineTo(12.5, 7);
    s.body.lineTo(15.8, 5.8);
    s.body.closeSubpath();
    s.marks.addEllipse(QPointF(7, 6), 0.6, 0.6);
    s.marks.addEllipse(QPointF(19.5, 15.5), 0.6, 0.6);
    return s;
}

Shape brushShape()
{
    Shape s;
    // The handle, slanted, and the bristles' tuft at its lower end.
    s.marks.moveTo(20.5, 3.5);
    s.marks.lineTo(11.5, 12.5);
    s.body.moveTo(11.5, 11);
    s.body.cubicTo(14, 13.5, 13.5, 16.5, 11, 18);
    s.body.cubicTo(8.5, 19.5, 5.5, 19.5, 3.5, 20.5);
    s.body.cubicTo(4.5, 18.5, 4.5, 15.5, 6, 13.5);
    s.body.cubicTo(7.5, 11.5, 10, 10.5, 11.5, 11);
    s.body.closeSubpath();
    return s;
}

Shape historyShape()
{
    Shape s;
    s.body.addEllipse(QPointF(13, 12), 8, 8);
    s.marks.moveTo(13, 8);
    s.marks.lineTo(13, 12);
    s.marks.lineTo(16, 14);
    s.marks.moveTo(2.5, 9.5);
    s.marks.lineTo(5, 12);
    s.marks.lineTo(7.5, 9.5);
    return s;
}

Shape personShape()
{
    Shape s;
    s.body.addEllipse(QPointF(12, 8), 4, 4);
    s.body.moveTo(4.5, 20.5);
    s.body.cubicTo(4.5, 16, 8, 14, 12, 14);
    s.body.cubicTo(16, 14, 19.5, 16, 19.5, 20.5);
    s.body.closeSubpath();
    return s;
}

Shape keyboardShape()
{
    Shape s;
    s.body.addRoundedRect(QRectF(2.5, 6, 19, 12), 2, 2);
    for (const qreal x : {6.0, 9.5, 13.0, 16.5})
        s.marks.addRect(QRectF(x, 9, 1, 1));
    s.marks.moveTo(7.5, 14.5);
    s.marks.lineTo(16.5, 14.5);
    return s;
}

Shape shapeOf(NavIcon kind)
{
    switch (kind) {
    case NavIcon::gallery:
        return galleryShape();
    case NavIcon::wand:
        return wandShape();
    case NavIcon::brush:
        return brushShape();
    case NavIcon::history:
        return historyShape();
    case NavIcon::person:
        return personShape();
    case NavIcon::keyboard:
        return keyboardShape();
    }
    return {};
}

void paintNavIcon(QPainter &painter, NavIcon kind, qreal size, const QColor &color, bool filled)
{
    const Shape shape = shapeOf(kind);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / kGrid, size / kGrid);
    const QPen pen(color, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (filled && kind != NavIcon::keyboard) {
        painter.fillPath(shape.body, color);
        painter.strokePath(shape.body, pen);
        // Details over the filled area are cut out of it; those outside it are drawn in the colour.
        painter.save();
        painter.setClipPath(shape.body);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.strokePath(shape.marks, QPen(Qt::black, kStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.restore();
        QPainterPath area;
        area.addRect(QRectF(0, 0, kGrid, kGrid));
        painter.setClipPath(area.subtracted(shape.body));
        painter.strokePath(shape.marks, pen);
        return;
    }
    painter.strokePath(shape.body, pen);
    painter.strokePath(shape.marks, pen);
}

} // namespace

QIcon makeNavIcon(NavIcon kind, const QColor &color, int size, bool filled)
{
    return sharedIcon(filled ? "navFilled" : "nav", static_cast<int>(kind), color, size, [&] {
        return paintedIcon(size, [&](QPainter &painter) { paintNavIcon(painter, kind, size, color, filled); });
    });
}

} // namespace kavrel
