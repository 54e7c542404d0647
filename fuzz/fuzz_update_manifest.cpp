// The desktop update manifest: AppUpdateService::fromWindowsManifest and the integer reader, with
// the download address rules. Whatever the manifest holds, an accepted build names an installer
// on the update server, under its folder, without a dot segment, with a clean digest.
//
// Input: the body of "/tarnwick-desktop/manifest.json".

#include "app_update_service.h"
#include "fuzz_support.h"
#include "gateway_exception.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavrel;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

namespace {

std::unique_ptr<AppUpdateService> serviceAt(const QString &origin)
{
    AppUpdateService::Config config;
    config.origin = origin;
    config.versionName = QStringLiteral("1.2.42");
    // check() compares against this same number, so the two must change together.
    config.versionCode = 10242;
    config.folder = fuzz::scratchFolder();
    return std::make_unique<AppUpdateService>(std::move(config));
}

// A LocalError is a legitimate refusal and ends the check. A manifest that gets through has to
// meet every condition below, or the process aborts.
void check(AppUpdateService &service, const QString &origin, const QJsonObject &manifest)
{
    AppUpdateInfo info;
    try {
        info = service.fromWindowsManifest(manifest);
    } catch (const LocalError &) {
        return;
    }
    static const QRegularExpression digest(QStringLiteral("^[a-f0-9]{64}$"));
    const QUrl url(info.downloadUrl, QUrl::StrictMode);
    // Decoded before the dot segment search, so an escaped "/%2e%2e/" is seen as "/../" as well.
    const QString path = url.path(QUrl::FullyDecoded);
    // The update flag has to agree with the version exactly: 10243 needs true, while 10242 and
    // 10241 need false.
    if (info.versionCode <= 0 || !digest.match(info.sha256).hasMatch() ||
        !AppUpdateService::isInstallerUrl(url, QUrl(origin)) || path.contains(QLatin1String("/../")) ||
        path.contains(QLatin1String("/./")) || info.hasUpdate != (info.versionCode > 10242))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString httpsOrigin = QStringLiteral("https://updates.example");
    static const QString loopbackOrigin = QStringLiteral("http://127.0.0.1:8765");
    // Built once and reused for every input, one service for each origin, because the download
    // address is judged against the origin its service was given.
    static const auto https = serviceAt(httpsOrigin);
    static const auto loopback = serviceAt(loopbackOrigin);

    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (!document.isObject())
        return 0;
    const QJsonObject manifest = document.object();
    // Every top-level value goes through the integer reader whatever its key. The result is
    // dropped, since only a crash matters here.
    for (auto it = manifest.begin(); it != manifest.end(); ++it)
        (void)AppUpdateService::_asInt(it.value());
    check(*https, httpsOrigin, manifest);
    check(*loopback, loopbackOrigin, manifest);
    return 0;
}
