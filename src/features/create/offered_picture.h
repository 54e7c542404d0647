#pragma once

#include <QImage>
#include <QString>

#include <optional>
#include <variant>

class QMimeData;
class QWidget;

namespace kavrel {

/// A picture a drag or the clipboard offers: a local file, or image data.
using OfferedPicture = std::variant<QString, QImage>;

/// The picture `mime` offers: its first address when that is a local file the image reader can
/// read (judged by its content, not its name), else its image data; none for anything else.
/// Remote addresses are never used: nothing is downloaded.
[[nodiscard]] std::optional<OfferedPicture> offeredPicture(const QMimeData *mime);

/// Whether `widget` takes typed text (a text field), so that it pastes text itself.
[[nodiscard]] bool takesText(const QWidget *widget);

} // namespace kavrel
