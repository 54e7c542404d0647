#pragma once

#include "png_text_chunks.h"

#include <QString>

#include <optional>

namespace kavrel {

/// One image of the image viewer.
struct PreviewImageEntry
{
    /// The gateway URL of the image; may be empty when `localPath` is given.
    QString url;
    /// A local image file; when its trimmed value is not empty the file is shown instead of the URL.
    std::optional<QString> localPath;
    /// The title shown in the app bar.
    std::optional<QString> displayName;
    /// The text shown in the bottom panel.
    std::optional<QString> prompt;
    /// Text entries written into the image when it is saved as a PNG.
    QList<PngTextEntry> pngText;

    /// The trimmed local path when there is one, else empty.
    [[nodiscard]] QString shownLocalPath() const { return localPath.value_or(QString()).trimmed(); }
};

} // namespace kavrel
