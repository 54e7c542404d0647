#pragma once

#include <QString>

namespace kavrel {

/// The asset path of the application icon.
inline constexpr char appIconAsset[] = "assets/icon.png";

/// The Qt resource path (":/assets/...") of an asset path such as "assets/backgrounds/kavrel.svg".
/// The pictures are compiled into this library; the first call registers them.
[[nodiscard]] QString assetResourcePath(const QString &asset);

} // namespace kavrel
