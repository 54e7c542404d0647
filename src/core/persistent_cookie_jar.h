#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QString>

namespace kavrel {

/// A cookie jar kept on disk in one folder, so that a signed-in session survives a restart.
/// Session cookies (no expiry) are kept as well; expired cookies are dropped when loading and
/// never sent. Every change is written at once, atomically, readable by the owner only.
class PersistentCookieJar final : public QNetworkCookieJar
{
    Q_OBJECT

public:
    /// Loads the jar from `folder` (created owner-only when missing). Throws LocalError when the
    /// folder cannot be created.
    explicit PersistentCookieJar(QString folder, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PersistentCookieJar)

    [[nodiscard]] QString folder() const { return m_folder; }
    [[nodiscard]] QString filePath() const;
    [[nodiscard]] QList<QNetworkCookie> cookies() const { return allCookies(); }

    /// Deletes every cookie, in memory and on disk.
    void deleteAll();

    bool setCookiesFromUrl(const QList<QNetworkCookie> &cookieList, const QUrl &url) override;
    bool deleteCookie(const QNetworkCookie &cookie) override;

private:
    void load();
    void save() const;

    QString m_folder;
    /// Set while setCookiesFromUrl runs: its deletions are saved with the whole list.
    bool m_saveDeferred = false;
};

} // namespace kavrel
