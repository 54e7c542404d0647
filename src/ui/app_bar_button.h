#pragma once

#include <QString>

class QToolButton;

namespace kavrel {

/// A flat icon button of `iconSide` px: named for screen readers and in its tool tip, reachable from
/// the keyboard. The caller gives it its icon, painted in the skin's colour.
[[nodiscard]] QToolButton *iconToolButton(const QString &name, const QString &objectName, int iconSide);

/// A flat 40 px icon button for a screen's title row (refresh, clear out, ...): named for screen
/// readers and in its tool tip, reachable from the keyboard. The caller gives it its icon, painted
/// in the skin's colour.
[[nodiscard]] QToolButton *appBarButton(const QString &name, const QString &objectName);

} // namespace kavrel
