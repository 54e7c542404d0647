#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace kavrel {

/// How a rounded panel looks: a fill and an outline of `borderWidth` (none when 0 or the colour is
/// transparent), with corners of `radius`.
struct RoundedPanel
{
    qreal radius = 0;
    QColor fill;
    QColor border;
    qreal borderWidth = 0;
};

/// Paints `panel` over `rect`, the outline inside it: what filling and stroking a rounded
/// rectangle path inset by half the border width paints. Cards and pills are repainted whole at
/// every scroll step, and rasterising a large antialiased path is slow; so the corners and a slice
/// of each edge are drawn once into a small picture (kept in Qt's pixmap cache) and stretched.
/// Falls back to painting the path where that is not exact (a rotated or scaled painter, a
/// fractional device pixel ratio).
void paintRoundedPanel(QPainter &painter, const QRect &rect, const RoundedPanel &panel);

} // namespace kavrel
