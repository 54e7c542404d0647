#pragma once

#include "app_update_service.h"
#include "task_outcome.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace kavrel {

class RewardsController;
class SessionStore;

/// The profile tab's state and operations, without widgets: the pending summaries, the flags of
/// the running operations, the update check and download, the cache, sign-out, and the checks of
/// the profile, password and e-mail forms. The screen shows what it says and asks it to act.
///
/// Every answer is taken only while the session user is the one the operation started for: an
/// answer that arrives after a sign-out (or a switch of account) is dropped.
class ProfileController final : public QObject
{
    Q_OBJECT

public:
    ProfileController(SessionStore &store, AppUpdateService &updates, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ProfileController)

    // --- state ----------------------------------------------------------------------------------

    /// The image cache's size; none while it is being measured.
    [[nodiscard]] std::optional<qint64> cacheSize() const { return m_cacheSize; }
    [[nodiscard]] const std::optional<AppUpdateInfo> &updateInfo() const { return m_updateInfo; }
    /// The download's progress from 0 to 1; none before the first report with a known size.
    [[nodiscard]] std::optional<double> downloadProgress() const { return m_downloadProgress; }
    [[nodiscard]] bool clearingCache() const { return m_clearingCache; }
    [[nodiscard]] bool loggingOut() const { return m_loggingOut; }
    [[nodiscard]] bool checkingUpdate() const { return m_checkingUpdate; }
    [[nodiscard]] bool downloadingUpdate() const { return m_downloadingUpdate; }
    [[nodiscard]] bool uploadingAvatar() const { return m_uploadingAvatar; }
    [[nodiscard]] bool refreshing() const { return m_refreshing; }
    [[nodiscard]] const QString &currentVersionName() const { return m_updates.currentVersionName(); }
    /// The check-in and the daily draw, with their pending statuses.
    [[nodiscard]] RewardsController &rewards() const { return *m_rewards; }

    // --- operations -----------------------------------------------------------------------------

    /// Restarts the pending summaries (the cache size, the check-in and draw statuses, the
    /// notification summary behind the "通知" badge). The one restart point: every summary the tab
    /// shows joins here.
    void _refreshCacheSize();
    /// The reload counter of the home shell changed: the summaries restart and the update is
    /// checked silently.
    void reload();
    /// The manual refresh: the user record again, then the summaries; it ends (and reports a
    /// failure of any of them) when the check-in and draw statuses and the notifications are in.
    void _refreshProfile();
    /// Uploads the cropped avatar file and deletes it afterwards, whatever happens.
    void uploadAvatar(const QString &croppedFile);
    /// Checks for an update on the user's request.
    void checkUpdate();
    /// Checks for an update without telling about failures or the absence of one.
    void checkUpdateSilently();
    /// Downloads the update found last, verifies it and starts it.
    void downloadUpdate();
    void clearCache();
    /// Signs out at the gateway; on failure the user stays signed in (see logoutFailed).
    void logout();
    /// Ends the session on this computer only, after a sign-out the gateway did not confirm.
    void signOutLocally();

    // --- forms (the dialogs run these; a LocalError carries the message to show inside) -------

    /// The edit-profile check: the message, or none when the values may be sent.
    [[nodiscard]] static std::optional<QString> profileError(const QString &username, const QString &displayName,
                                                             bool usernameEditable);
    [[nodiscard]] static std::optional<QString> passwordError(const QString &current, const QString &next,
                                                              const QString &confirmation);
    /// The e-mail code button's check of the address.
    [[nodiscard]] static std::optional<QString> emailCodeError(const QString &email);
    /// The bind button's check of the address and code.
    [[nodiscard]] static std::optional<QString> bindEmailError(const QString &email, const QString &code);
    /// Whether the user record lets the user change the account name.
    [[nodiscard]] static bool usernameEditable(const QJsonObject &user);

    QCoro::Task<void> saveProfile(QString username, QString displayName);
    QCoro::Task<void> changePassword(QString current, QString next, QString confirmation);
    QCoro::Task<void> bindEmail(QString email, QString code);

    /// "1.5 KB", "1.0 MB", "1023 B".
    [[nodiscard]] static QString _formatBytes(qint64 bytes);
    /// The first five non-empty lines, or "包含最新修复与体验优化。".
    [[nodiscard]] static QString _briefReleaseNotes(const QString &notes);

Q_SIGNALS:
    /// Any state above changed.
    void changed();
    /// A centred notice.
    void centerNotice(const QString &message);
    /// A failure for the bottom bar.
    void bottomNotice(const QString &message);
    /// A check found a newer build: the screen offers it.
    void updateAvailable(const kavrel::AppUpdateInfo &info);
    /// The installer was downloaded and checked but this platform does not start it.
    void installerReady(const QString &path);
    /// The session ended: the screen hands over to the sign-in screen.
    void signedOut();
    /// The gateway did not confirm the sign-out; the user may end the session locally.
    void logoutFailed(const QString &message);

private:
    QCoro::Task<void> refreshProfileTask();
    /// Restarts the pending summaries; ends when the check-in and draw statuses and the
    /// notification summary are in, with the first failure.
    QCoro::Task<Settled<void>> restartSummaries();
    QCoro::Task<Settled<void>> restartAwaitedSummaries();
    QCoro::Task<void> uploadAvatarTask(QString file);
    QCoro::Task<void> checkUpdateTask(bool silent);
    QCoro::Task<void> downloadUpdateTask(AppUpdateInfo info);
    QCoro::Task<void> clearCacheTask();
    QCoro::Task<void> logoutTask();
    QCoro::Task<void> measureCache(quint64 generation);
    /// Applies an updated user record when it belongs to the user `startedFor`.
    bool applyUserFor(const std::optional<QString> &startedFor, const QJsonObject &user);
    [[nodiscard]] std::optional<QString> sessionUser() const;
    void endSessionLocally();
    void setFlag(bool &flag, bool value);

    SessionStore &m_store;
    AppUpdateService &m_updates;
    RewardsController *m_rewards;
    std::optional<qint64> m_cacheSize;
    quint64 m_pendingGeneration = 0;
    std::optional<AppUpdateInfo> m_updateInfo;
    std::optional<double> m_downloadProgress;
    bool m_clearingCache = false;
    bool m_loggingOut = false;
    bool m_checkingUpdate = false;
    bool m_downloadingUpdate = false;
    bool m_uploadingAvatar = false;
    bool m_refreshing = false;
};

} // namespace kavrel
