#include "app_update_service.h"

#include "build_config.h"
#include "gateway_client.h"
#include "gateway_exception.h"
#include "gateway_origin.h"
#include "logging.h"
#include "value_parsers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QStandardPaths>

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <cmath>

namespace kavrel {

namespace {

const QString kIncomplete = QStringLiteral("Windows 更新信息不完整，请稍后重试。");
const QString kDigestMismatch = QStringLiteral("安装包校验失败，请重新下载。");

constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The update server is not the gateway: no cookie is kept from it or sent to it.
class NoCookieJar final : public QNetworkCookieJar
{
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

// Every request of this client carries this Accept header unless it sets its own.
const QByteArray kDefaultAccept = QByteArrayLiteral("application/vnd.github+json");

HttpRequestOptions withDefaultAccept(HttpRequestOptions options)
{
    const bool hasAccept = std::any_of(options.headers.cbegin(), options.headers.cend(), [](const auto &header) {
        return header.first.compare("Accept", Qt::CaseInsensitive) == 0;
    });
    if (!hasAccept)
        options.headers.append({QByteArrayLiteral("Accept"), kDefaultAccept});
    return options;
}

bool hasDotSegment(const QString &decodedPath)
{
    // Backslashes count as separators too: some servers walk them like slashes.
    const QStringList segments = decodedPath.split(QRegularExpression(QStringLiteral("[/\\\\]")));
    return std::any_of(segments.cbegin(), segments.cend(), [](const QString &segment) {
        return segment == QLatin1String(".") || segment == QLatin1String("..");
    });
}

} // namespace

AppUpdateService::AppUpdateService()
    : AppUpdateService(Config{{}, QString::fromUtf8(build::kVersion), build::kVersionCode, {}, {}})
{
}

AppUpdateService::AppUpdateService(Config config) : m_config(std::move(config))
{
    if (!m_config.launcher)
        m_config.launcher = platformInstallerLauncher();
    m_http.setCookieJar(new NoCookieJar);
}

AppUpdateService::~AppUpdateService() = default;

QUrl AppUpdateService::origin()
{
    if (m_config.origin.isEmpty())
        m_config.origin = resolveUpdateOrigin();
    return QUrl(m_config.origin);
}

QString AppUpdateService::folder() const
{
    if (!m_config.folder.isEmpty())
        return m_config.folder;
    // The per-user cache, not the shared temporary folder, where others could swap the file.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation)).filePath(QStringLiteral("app_updates"));
}

qint64 AppUpdateService::_asInt(const QJsonValue &value)
{
    if (value.isDouble()) {
        const double number = value.toDouble();
        // Converting a value outside the 64-bit range (or not finite) would be undefined.
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        if (!std::isfinite(number) || number >= kLimit || number < -kLimit)
            return 0;
        return static_cast<qint64>(std::trunc(number));
    }
    return intFromText(value).value_or(0);
}

bool AppUpdateService::isInstallerUrl(const QUrl &url, const QUrl &origin)
{
    if (!url.isValid() || url.host().isEmpty() || url.host().compare(origin.host(), Qt::CaseInsensitive) != 0)
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http")) {
        // Plain http only for a local update server, and only at that very origin.
        if (origin.scheme() != QLatin1String("http") || url.port(80) != origin.port(80))
            return false;
    } else if (scheme != QLatin1String("https")) {
        return false;
    }
    // The decoded path, as the server will read it: "%2e%2e" and "%2F" count as what they encode.
    const QString path = url.path(QUrl::FullyDecoded);
    return path.startsWith(QLatin1String(kInstallerPathPrefix)) && path.endsWith(QLatin1String(".exe")) &&
           !hasDotSegment(path);
}

AppUpdateInfo AppUpdateService::fromWindowsManifest(const QJsonObject &manifest)
{
    if (manifest.value(QLatin1String("platform")) != QJsonValue(QLatin1String(kPlatform)))
        throw LocalError(QStringLiteral("更新文件不适用于 Windows。"));
    const qint64 code = _asInt(manifest.value(QLatin1String("version_code")));
    const QUrl url(textOr(manifest.value(QLatin1String("download_url"))), QUrl::StrictMode);
    const QString digest = textOr(manifest.value(QLatin1String("sha256")));
    static const QRegularExpression digestPattern(QStringLiteral("^[a-fA-F0-9]{64}$"));
    if (code <= 0 || !isInstallerUrl(url, origin()) || !digestPattern.match(digest).hasMatch())
        throw LocalError(kIncomplete);

    AppUpdateInfo info;
    info.versionName = textOr(manifest.value(QLatin1String("version_name")));
    info.versionCode = code;
    info.hasUpdate = code > m_config.versionCode;
    info.downloadUrl = url.toString(QUrl::FullyEncoded);
    info.fileSize = _asInt(manifest.value(QLatin1String("file_size")));
    info.sha256 = digest.toLower();
    info.releaseNotes = textOr(manifest.value(QLatin1String("release_notes")), QStringLiteral("Windows 桌面体验更新。"));
    return info;
}

QCoro::Task<AppUpdateInfo> AppUpdateService::checkGatewayUpdate()
{
    co_return co_await checkWindowsUpdate();
}

QCoro::Task<AppUpdateInfo> AppUpdateService::checkWindowsUpdate()
{
    m_http.setBaseUrl(origin().toString());
    HttpRequestOptions options;
    options.headers = {{QByteArrayLiteral("Accept"), QByteArrayLiteral("application/json")},
                       {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-cache")}};
    // Redirects are followed within the update server's origin only (the client's default).
    const HttpResponse response =
        co_await m_http.send("GET", QString::fromLatin1(kManifestPath), std::nullopt, withDefaultAccept(options));
    co_return fromWindowsManifest(requireObject(response.body));
}

QCoro::Task<QString> AppUpdateService::downloadUpdate(AppUpdateInfo info, Progress progress)
{
    // The address is checked again here: only what a manifest of this server may name is fetched.
    if (info.versionCode <= 0 || !isInstallerUrl(QUrl(info.downloadUrl, QUrl::StrictMode), origin()))
        throw LocalError(kIncomplete);
    const QString dir = folder();
    if (!QDir().mkpath(dir))
        throw LocalError(QString());
    QFile::setPermissions(dir, kOwnerOnlyFolder);
    const QString file = QDir(dir).filePath(QStringLiteral("%1-%2.exe").arg(QLatin1String(kInstallerFilePrefix)).arg(info.versionCode));
    QFile::remove(file);

    QCryptographicHash hash(QCryptographicHash::Sha256);
    const QByteArray expected = info.sha256.toLower().toLatin1();
    DownloadHooks hooks;
    hooks.progress = std::move(progress);
    hooks.observe = [&hash](const QByteArray &chunk) { hash.addData(chunk); };
    hooks.beforeCommit = [&hash, &expected] {
        if (hash.result().toHex() != expected) {
            qCWarning(lcUpdate) << "installer digest mismatch";
            throw LocalError(kDigestMismatch);
        }
    };
    // Downloads follow no redirect: a 3xx fails, so the host rule above holds for the bytes too.
    co_await m_http.download(info.downloadUrl, file, withDefaultAccept({}), std::move(hooks));
    co_return file;
}

QCoro::Task<bool> AppUpdateService::openInstaller(QString file, QString sha256)
{
    // The file was checked when it arrived, but it has sat on disk since: it is read again through
    // the handle that keeps writers out until the installer has started.
    std::unique_ptr<QIODevice> held = m_config.launcher->openForStart(file);
    if (!held) {
        QFile::remove(file);
        throw LocalError(kDigestMismatch);
    }
    QIODevice *device = held.get();
    QFuture<QByteArray> hashing = QtConcurrent::run([device] {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        return hash.addData(device) ? hash.result().toHex() : QByteArray();
    });
    const QByteArray digest = co_await hashing;
    if (digest.isEmpty() || digest != sha256.toLower().toLatin1()) {
        held.reset();
        QFile::remove(file);
        throw LocalError(kDigestMismatch);
    }
    co_return m_config.launcher->start(file, *held);
}

} // namespace kavrel
