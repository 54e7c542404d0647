/*
 * Finds one picture in dropped or pasted data: a readable local file is preferred, then image data
 * carried in the offer itself.
 */
#include "offered_picture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

namespace kavrel {

namespace {

bool isReadablePicture(const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    QImageReader reader(path);
    // The content decides, so a picture with a wrong suffix still counts.
    reader.setDecideFormatFromContent(true);
    return reader.canRead();
}

} // namespace

std::optional<OfferedPicture> offeredPicture(const QMimeData *mime)
{
    if (!mime)
        return std::nullopt;
    if (mime->hasUrls() && !mime->urls().isEmpty()) {
        // Only the first URL is tried; if it fails, the image data below still gets its chance.
        const QUrl first = mime->urls().constFirst();
        if (first.isLocalFile() && isReadablePicture(first.toLocalFile()))
            return OfferedPicture(first.toLocalFile());
    }
    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull())
            return OfferedPicture(image);
    }
    return std::nullopt;
}

// A null widget takes no text.
bool takesText(const QWidget *widget)
{
    return widget && widget->testAttribute(Qt::WA_InputMethodEnabled);
}

} // namespace kavrel
