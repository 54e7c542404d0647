#pragma once

#include <QPixmap>
#include <QString>

namespace kavrel {

/// The Qt resource path (":/assets/...") of an asset path such as "assets/backgrounds/kavrel.svg".
/// The pictures are compiled into this library; the first call registers them.
[[nodiscard]] QString assetResourcePath(const QString &asset);

/// The application icon, assets/icon.png, from pixels decoded when the program was built: reading
/// the PNG at run time (Qt's image-plugin lookup, then inflating it) was a noticeable part of the
/// time to the splash's first paint.
[[nodiscard]] QPixmap appIcon();

} // namespace kavrel
