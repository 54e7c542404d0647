#include "persistent_cookie_jar.h"

#include "gateway_exception.h"
#include "logging.h"
#include "user_secret_protection.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QSaveFile>
#include <QScopedValueRollback>

namespace kavrel {

namespace {

constexpr auto kFileName = "jar.json";
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool isExpired(const QNetworkCookie &cookie, const QDateTime &now)
{
    return !cookie.isSessionCookie() && cookie.expirationDate() <= now;
}

} // namespace

PersistentCookieJar::PersistentCookieJar(QString folder, QObject *parent)
    : QNetworkCookieJar(parent), m_folder(std::move(folder))
{
    if (!QDir().mkpath(m_folder))
        throw LocalError(QStringLiteral("无法创建保存登录状态的文件夹。"));
    QFile::setPermissions(m_folder, kOwnerOnlyFolder);
    load();
}

QString PersistentCookieJar::filePath() const
{
    return QDir(m_folder).filePath(QString::fromLatin1(kFileName));
}

void PersistentCookieJar::load()
{
    QFile file(filePath());
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        // The session is lost for this run; signing in again writes a fresh file.
        qCWarning(lcGateway) << "cookie file could not be opened:" << file.errorString();
        return;
    }
    const std::optional<QByteArray> plain = unprotectForCurrentUser(file.readAll());
    const QJsonDocument document = plain ? QJsonDocument::fromJson(*plain) : QJsonDocument();
    if (!document.isArray()) {
        // A damaged or foreign file holds no usable session; it is replaced at the next change.
        qCWarning(lcGateway) << "cookie file is not readable; starting without stored cookies";
        return;
    }

    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> loaded;
    bool droppedAny = false;
    for (const QJsonValue &entry : document.array()) {
        for (const QNetworkCookie &cookie : QNetworkCookie::parseCookies(entry.toString().toUtf8())) {
            if (cookie.domain().isEmpty() || isExpired(cookie, now)) {
                droppedAny = true;
                continue;
            }
            loaded.append(cookie);
        }
    }
    setAllCookies(loaded);
    if (droppedAny)
        save();
}

void PersistentCookieJar::save() const
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QJsonArray entries;
    for (const QNetworkCookie &cookie : allCookies()) {
        if (!isExpired(cookie, now))
            entries.append(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::Full)));
    }

    QSaveFile file(filePath());
    if (file.open(QIODevice::WriteOnly)) {
        file.setPermissions(kOwnerOnlyFile);
        file.write(protectForCurrentUser(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
        if (file.commit()) {
            QFile::setPermissions(filePath(), kOwnerOnlyFile);
            return;
        }
    }
    // The cookies stay valid in memory for this run; only their survival across a restart is lost.
    qCWarning(lcGateway) << "cookie file could not be written:" << file.errorString();
}

void PersistentCookieJar::deleteAll()
{
    setAllCookies({});
    save();
}

bool PersistentCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url)
{
    // The base class replaces each cookie by deleting the old one (through deleteCookie) and then
    // adding the new one. The file is written once, for the whole list: written per deletion, it
    // would hold states in between (a session cookie gone, its successor not there yet) that a
    // crash or the other program could pick up.
    const QList<QNetworkCookie> before = allCookies();
    bool added = false;
    {
        const QScopedValueRollback<bool> deferred(m_saveDeferred, true);
        added = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
    }
    // A list may also only delete cookies (an expiry in the past): that changes the file too.
    if (added || allCookies() != before)
        save();
    return added;
}

bool PersistentCookieJar::deleteCookie(const QNetworkCookie &cookie)
{
    const bool deleted = QNetworkCookieJar::deleteCookie(cookie);
    if (deleted && !m_saveDeferred)
        save();
    return deleted;
}

} // namespace kavrel
