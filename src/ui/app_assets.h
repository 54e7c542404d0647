#pragma once

#include <QPixmap>
#include <QString>

namespace kavrel {

/// The Qt resource path (":/assets/...") of an asset path such as "assets/backgrounds/kavrel.svg".
/// The pictures are compiled into this library; the first call registers them.
[[nodiscard]] QString assetResourcePath(const QString &asset);

/// The application icon (a PNG). Read by Qt's own PNG reader without format detection: detection
/// loads every image-format plugin (and TIFF, MNG, WebP... libraries) to ask each one first, which
/// was a noticeable part of the time to the splash's first paint.
[[nodiscard]] QPixmap appIcon();

} // namespace kavrel
