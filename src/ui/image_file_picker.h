#pragma once

#include <QString>

class QWidget;

namespace kavrel {

/// Asks the user for one picture file with the system's file dialog (pictures the program can read:
/// PNG, JPEG, WebP, GIF, BMP). Returns its path, or an empty text when the user cancelled.
[[nodiscard]] QString pickImageFile(QWidget *owner, const QString &title);

} // namespace kavrel
