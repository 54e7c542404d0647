#pragma once

#include "gateway_http.h"
#include "installer_launcher.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace kavrel {

/// One available desktop build, made only from a valid manifest.
struct AppUpdateInfo
{
    QString versionName;
    /// Always greater than 0.
    qint64 versionCode = 0;
    /// The build is newer than the running one.
    bool hasUpdate = false;
    /// The installer's address, written out again after it was checked.
    QString downloadUrl;
    /// The installer's size in bytes; 0 when the manifest does not say.
    qint64 fileSize = 0;
    /// The installer's SHA-256 digest: 64 lower-case hexadecimal digits.
    QString sha256;
    QString releaseNotes;
};

/// Finds, downloads, verifies and starts new desktop builds, from a manifest on the product's own
/// update server (not the image gateway). It shows nothing; failures are LocalError with the text
/// to show, or the HttpFailure of the exchange (friendlyError turns both into text).
class AppUpdateService final
{
public:
    static constexpr const char *kManifestPath = "/tarnwick-desktop/manifest.json";
    static constexpr const char *kInstallerPathPrefix = "/tarnwick-desktop/";
    static constexpr const char *kPlatform = "windows-x64";
    static constexpr const char *kInstallerFilePrefix = "kavrel";

    struct Config
    {
        /// The update server's origin; empty means resolveUpdateOrigin() when first needed.
        QString origin;
        QString versionName;
        qint64 versionCode = 0;
        /// Where installers are downloaded; empty means "app_updates" in the per-user cache folder.
        QString folder;
        /// Empty means this platform's launcher.
        std::unique_ptr<InstallerLauncher> launcher;
    };

    using Progress = std::function<void(qint64 received, qint64 total)>;

    /// The running build's version and the defaults above.
    AppUpdateService();
    explicit AppUpdateService(Config config);
    ~AppUpdateService();
    Q_DISABLE_COPY_MOVE(AppUpdateService)

    [[nodiscard]] const QString &currentVersionName() const { return m_config.versionName; }
    [[nodiscard]] qint64 currentVersionCode() const { return m_config.versionCode; }

    /// The check the profile screen runs: the manifest check.
    QCoro::Task<AppUpdateInfo> checkGatewayUpdate();
    /// Fetches the manifest (same-origin redirects only) and validates it.
    QCoro::Task<AppUpdateInfo> checkWindowsUpdate();
    /// The build a manifest describes; throws LocalError when it does not fit this program.
    [[nodiscard]] AppUpdateInfo fromWindowsManifest(const QJsonObject &manifest);
    /// Streams the installer into the update folder. Its digest is compared before the file takes
    /// its final name, so a tampered, cut or failed download leaves no file. Returns the file.
    QCoro::Task<QString> downloadUpdate(AppUpdateInfo info, Progress progress = {});
    /// Reads the installer again through a handle that shuts out writers, checks its digest against
    /// `sha256` and starts it. A mismatch deletes the file. Returns whether an installer was
    /// started: false where the platform starts none (the checked file is then left for the user).
    QCoro::Task<bool> openInstaller(QString file, QString sha256);

    /// An integer stays; another number is cut toward zero (0 outside the 64-bit range or not
    /// finite); anything else is read from its trimmed text as a decimal integer; 0 otherwise.
    [[nodiscard]] static qint64 _asInt(const QJsonValue &value);
    /// Whether `url` may be downloaded from an update server at `origin`: https on its host (or,
    /// for a loopback http origin, that very origin), a path under the installer prefix ending in
    /// ".exe", and no dot segments, written out or percent-encoded.
    [[nodiscard]] static bool isInstallerUrl(const QUrl &url, const QUrl &origin);

private:
    [[nodiscard]] QUrl origin();
    [[nodiscard]] QString folder() const;

    Config m_config;
    GatewayHttp m_http;
};

} // namespace kavrel
