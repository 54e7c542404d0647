#pragma once

#include "image_cache_service.h"

#include <QString>

#include <QCoroTask>

#include <optional>

class QWidget;

namespace kavrel {

/// The platform's save-file dialog over the window of `parent`: one file-type group that accepts
/// the request's extension, opening in its folder with the suggested name.
[[nodiscard]] SaveLocationChooser platformSaveLocationChooser(QWidget *parent);

/// The one way the user saves a gateway image to a file of their choice: asks for the place
/// (`chooser`, the platform's dialog when empty), copies the cached image there (downloading it
/// first when needed) and, while `screen` is still shown, offers "打开文件夹" in a bottom notice.
/// Completes with nothing when `url` is blank or the user cancelled; throws when the download or the
/// copy fails (the caller reports it). A PNG copy carries `pngText` (see ImageCacheService::saveImageAs).
QCoro::Task<std::optional<SavedImage>> saveImageWithUserFlow(QWidget *screen, ImageCacheService &cache, QString url,
                                                             SaveLocationChooser chooser = {},
                                                             QList<PngTextEntry> pngText = {});

/// Opens the folder that holds `file` with the system's handler for folders.
bool openContainingFolder(const QString &file);

} // namespace kavrel
