#include "app_assets.h"

#include <QImage>
#include <QtGlobal>

// The resources of a static library are registered by hand, outside any namespace.
static void registerKavrelAssets()
{
    Q_INIT_RESOURCE(assets);
}

// The icon's pixels, compiled in (see kavrel-bake-image).
namespace kavrel::baked {
extern const int appIconWidth;
extern const int appIconHeight;
extern const quint32 appIconPixels[];
} // namespace kavrel::baked

namespace kavrel {

QString assetResourcePath(const QString &asset)
{
    static const bool registered = (registerKavrelAssets(), true);
    Q_UNUSED(registered)
    return QStringLiteral(":/") + asset;
}

QPixmap appIcon()
{
    // The image only points at the compiled-in pixels; the pixmap takes its own copy.
    const QImage pixels(reinterpret_cast<const uchar *>(baked::appIconPixels), baked::appIconWidth,
                        baked::appIconHeight, baked::appIconWidth * int(sizeof(quint32)),
                        QImage::Format_ARGB32_Premultiplied);
    return QPixmap::fromImage(pixels);
}

} // namespace kavrel
