#pragma once

#include <QColor>
#include <QIcon>

namespace kavrel {

/// The destinations' icons of the home shell's navigation, and the keyboard of its hint.
enum class NavIcon
{
    gallery,  ///< a photo library
    wand,     ///< a magic wand
    brush,    ///< a brush
    history,  ///< a clock with a backward arrow
    person,   ///< a person
    keyboard, ///< a keyboard (outlined only)
};

/// `kind` in `color` at `size` logical pixels: outlined, or filled for the selected destination.
[[nodiscard]] QIcon makeNavIcon(NavIcon kind, const QColor &color, int size, bool filled = false);

} // namespace kavrel
