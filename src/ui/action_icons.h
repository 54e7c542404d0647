#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace kavrel {

/// The line icons of record actions in lists (history, gallery), on the 24-unit grid of the other
/// icons.
enum class ActionIcon
{
    copy,    ///< two overlapping sheets
    remove,  ///< a waste bin
    refresh, ///< a circular arrow
    search,  ///< a magnifier
    clear,   ///< a cross
    sweep,   ///< a broom: clearing several records at once
    like,    ///< a heart
    liked,   ///< a filled heart
    favorite,  ///< a bookmark
    favorited, ///< a filled bookmark
    comment, ///< a speech bubble
    doneAll, ///< two check marks: marking everything done or read
};

/// Draws `kind` in `color`, scaled to fit `box`.
void paintActionIcon(QPainter &painter, ActionIcon kind, const QRectF &box, const QColor &color);

/// `kind` drawn in `color` at `size` logical pixels, sharp at device pixel ratios 1 and 2, faded
/// when disabled.
[[nodiscard]] QIcon makeActionIcon(ActionIcon kind, const QColor &color, int size);

} // namespace kavrel
