#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

namespace kavrel {

/// The line icons of the points, check-in, daily-draw and level-reward views.
enum class RewardIcon
{
    calendar, ///< the daily check-in
    dice,     ///< the daily image draw
    coin,     ///< points
    award,    ///< a rosette with ribbons: level rewards
    sparkle,  ///< a four-pointed star: the drawn card
    plus,     ///< a plus in a circle: a points rule
    clock,    ///< a clock: a points event
    image,    ///< a framed landscape: a draw without a picture
};

/// Draws `kind` in `color`, scaled to fit `box`.
void paintRewardIcon(QPainter &painter, RewardIcon kind, const QRectF &box, const QColor &color);

/// `kind` in `color` at `size` logical pixels.
[[nodiscard]] QIcon makeRewardIcon(RewardIcon kind, const QColor &color, int size);

} // namespace kavrel
