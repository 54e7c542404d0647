#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace kavrel {

/// The line icons of the creation screens' pieces, on the same 24-unit grid as the other sets.
/// The candidate switcher's arrows are the image viewer's `MediaIcon::previous` and `next`.
enum class CreationIcon
{
    lightning,   ///< the quota row
    bookmark,    ///< the history room row
    route,       ///< the image-mode line and the price line
    edit,        ///< a pencil
    addPhoto,    ///< picking a picture
    imageSearch, ///< reading a picture (the empty reference thumbnail)
    expand,      ///< opening something in full
    close,       ///< a cross, closing a dialog
};

/// Draws `kind` in `color`, scaled to fit `box`.
void paintCreationIcon(QPainter &painter, CreationIcon kind, const QRectF &box, const QColor &color);

/// `kind` drawn in `color` at `size` logical pixels, sharp at device pixel ratios 1 and 2, faded
/// when its button is disabled.
[[nodiscard]] QIcon makeCreationIcon(CreationIcon kind, const QColor &color, int size);

} // namespace kavrel
