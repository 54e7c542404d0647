#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace kavrel {

/// The line icons of the image views and the image viewer, on the same 24-unit grid as the
/// shared widgets' icons.
enum class MediaIcon
{
    download,
    brokenImage,
    back,
    previous,
    next,
    zoomIn,
    zoomOut,
    fitWindow
};

/// Draws `kind` in `color`, scaled to fit `box`.
void paintMediaIcon(QPainter &painter, MediaIcon kind, const QRectF &box, const QColor &color);

/// `kind` drawn in `color` at `size` logical pixels, sharp at device pixel ratios 1 and 2.
[[nodiscard]] QIcon makeMediaIcon(MediaIcon kind, const QColor &color, int size);

} // namespace kavrel
