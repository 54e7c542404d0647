#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace kavrel::sim {

/// What one image is to look like on the wire.
struct ImageLook
{
    QSize size;         ///< the size asked for, in pixels
    QString format;     ///< "png", "jpeg" or "webp"
    QString quality;    ///< "auto", "low", "medium" or "high": the encoder's quality for jpeg and webp
    bool transparent = false; ///< no background behind the shapes (png and webp only)
};

/// A picture drawn from the prompt alone: the same prompt and look always give the same bytes.
/// The drawing work is capped (a small canvas scaled up), whatever the declared size.
/// Returns the encoded file, or nothing when the format cannot be written on this machine.
[[nodiscard]] QByteArray drawImage(const QString &prompt, const ImageLook &look);

/// The source picture with shapes from the prompt drawn over it, at the size asked for.
[[nodiscard]] QByteArray drawEditedImage(const QImage &source, const QString &prompt, const ImageLook &look);

} // namespace kavrel::sim
