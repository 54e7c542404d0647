#include "app_assets.h"

#include <QImageReader>
#include <QtGlobal>

// The resources of a static library are registered by hand, outside any namespace.
static void registerKavrelAssets()
{
    Q_INIT_RESOURCE(assets);
}

namespace kavrel {

QString assetResourcePath(const QString &asset)
{
    static const bool registered = (registerKavrelAssets(), true);
    Q_UNUSED(registered)
    return QStringLiteral(":/") + asset;
}

QPixmap appIcon()
{
    QImageReader reader(assetResourcePath(QStringLiteral("assets/icon.png")), "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

} // namespace kavrel
