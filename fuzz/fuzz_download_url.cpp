// Addresses of images the gateway reports: normalizeGatewayDownloadUrl and _isGatewayMediaPath
// (which addresses are fetched from the gateway itself), and the image cache's file names and
// extensions taken from an address.
//
// Input: the address, then optionally a line break and the gateway origin (the built-in one
// when absent).

#include "fuzz_support.h"
#include "gateway_client.h"
#include "image_cache_service.h"

#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavrel;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray raw(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype lineBreak = raw.indexOf('\n');
    const QString url = QString::fromUtf8(lineBreak < 0 ? raw : raw.left(lineBreak));
    const QString base =
        lineBreak < 0 ? QStringLiteral("https://gateway.kavrel.app") : QString::fromUtf8(raw.mid(lineBreak + 1));

    const QString normalized = normalizeGatewayDownloadUrl(url, base);
    (void)_isGatewayMediaPath(url);
    (void)_isGatewayMediaPath(QUrl(url, QUrl::TolerantMode).path());

    static const QStringList extensions{QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                        QStringLiteral(".webp"), QStringLiteral(".gif")};
    for (const QString &address : {url, normalized}) {
        if (!extensions.contains(ImageCacheService::_extensionFromUrl(address)))
            std::abort();
        // Cache file names become paths: they must never carry a separator or walk the folder.
        const QString name = ImageCacheService::_cacheFileName(address);
        if (name.contains(u'/') || name.contains(u'\\') || !name.startsWith(QLatin1String("img-")))
            std::abort();
        (void)ImageCacheService::_downloadFileName(address);
    }
    return 0;
}
