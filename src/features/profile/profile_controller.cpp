/*
 * Runs the account operations behind the profile tab and reports them through signals. Most
 * operations raise a busy flag that turns a second call away, start a task wrapped in settled() so
 * that a failure arrives as a value, and lower the flag in a callback bound to the controller's
 * lifetime. Coroutines that touch the controller after an await hold a QPointer to it and check
 * that first. User records from the gateway pass through applyUserFor with the session user noted
 * before the request, so an answer cannot land in another account. The form operations throw
 * instead, leaving the message to their caller.
 */
#include "profile_controller.h"

#include "api_error.h"
#include "gateway_client.h"
#include "gateway_exception.h"
#include "mail_domains.h"
#include "providers.h"
#include "rewards_controller.h"
#include "session_user.h"
#include "task_outcome.h"
#include "unread_notifications.h"
#include "value_parsers.h"

#include <QFile>
#include <QPointer>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

/// Uploads the cropped avatar, then deletes it whether or not the upload worked (the controller
/// may be gone by then: the file must not stay behind).
QCoro::Task<QJsonObject> uploadThenDelete(GatewayClient &client, QString file)
{
    // The exception is kept until the file is removed, so one removal serves both outcomes, and is
    // then rethrown for settled() to catch. `client` is held by reference and must outlive the
    // upload.
    std::exception_ptr failure;
    QJsonObject user;
    try {
        user = co_await client.updateMyAvatar(file);
    } catch (...) {
        failure = std::current_exception();
    }
    QFile::remove(file);
    if (failure)
        std::rethrow_exception(failure);
    co_return user;
}

// The downloaded file and whether openInstaller reported a start. With `started` false the path is
// still needed, as installerReady passes it on.
struct InstallerOutcome
{
    QString file;
    bool started = false;
};

// The installer is opened only after the download has ended, with the expected hash from `info`.
// An exception in either step ends the task and reaches downloadUpdate as one failure. `info` is a
// copy, so a later change of m_updateInfo does not affect a running download.
QCoro::Task<InstallerOutcome> downloadAndOpen(AppUpdateService &updates, AppUpdateInfo info,
                                              AppUpdateService::Progress progress)
{
    const QString file = co_await updates.downloadUpdate(info, std::move(progress));
    const bool started = co_await updates.openInstaller(file, info.sha256);
    co_return InstallerOutcome{file, started};
}

} // namespace

// Both services are kept as references and must outlive the controller; the rewards controller is
// its child and goes with it.
ProfileController::ProfileController(SessionStore &store, AppUpdateService &updates, QObject *parent)
    : QObject(parent), m_store(store), m_updates(updates), m_rewards(new RewardsController(store, this))
{
    // A check-in changes the account: every summary the tab shows is fetched again.
    connect(m_rewards, &RewardsController::checkedIn, this, &ProfileController::_refreshCacheSize);
}

std::optional<QString> ProfileController::sessionUser() const
{
    return sessionUserOf(m_store);
}

// The result tells whether the record was applied; callers stay silent when it was not. The
// namespace prefix is needed because the plain name would find this two-argument member.
bool ProfileController::applyUserFor(const std::optional<QString> &startedFor, const QJsonObject &user)
{
    return kavrel::applyUserFor(m_store, startedFor, user);
}

// `flag` is one of the controller's own fields. changed() is emitted on a real change only, and
// after the new value is stored, so its receivers read the current state.
void ProfileController::setFlag(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    Q_EMIT changed();
}

// --- summaries and refresh ------------------------------------------------------------------

void ProfileController::_refreshCacheSize()
{
    // The result is dropped on purpose: a failed summary is not reported from here, while
    // refreshProfileTask awaits the same restart and does report it.
    QCoro::connect(restartSummaries(), this, [](const Settled<void> &) {});
}

// This is a plain function that returns another one's task, so the reset and changed() have
// happened by the time it returns.
QCoro::Task<Settled<void>> ProfileController::restartSummaries()
{
    // Each restart gets its own number. If two follow each other from 0, they hold 1 and 2; when
    // the first measurement arrives, 1 differs from 2 and it is ignored, so a slow old result
    // cannot overwrite a newer one.
    const quint64 generation = ++m_pendingGeneration;
    m_cacheSize.reset();
    Q_EMIT changed();
    QCoro::connect(settled(m_store.imageCache().cacheSizeBytes()), this,
                   [this, generation](const Settled<qint64> &outcome) {
                       if (generation != m_pendingGeneration)
                           return; // restarted meanwhile: the newer measurement counts
                       // The size is only shown; one that cannot be measured reads as 0.
                       m_cacheSize = outcome.value.value_or(0);
                       Q_EMIT changed();
                   });
    // The cache size is not waited for; the statuses and the notification summary are.
    return restartAwaitedSummaries();
}

// QCoro tasks run as soon as they are called, so both requests are under way together. Both are
// awaited even when the first fails, which is why the task ends only when neither is pending.
QCoro::Task<Settled<void>> ProfileController::restartAwaitedSummaries()
{
    // Every request starts before any is awaited.
    QCoro::Task<Settled<void>> statuses = m_rewards->restartStatuses();
    QCoro::Task<Settled<void>> notifications = settled(m_store.unreadNotifications().refresh());
    const Settled<void> first = co_await std::move(statuses);
    const Settled<void> second = co_await std::move(notifications);
    // When both fail, the failure of the statuses is the one reported.
    co_return first.failure ? first : second;
}

void ProfileController::reload()
{
    _refreshCacheSize();
    checkUpdateSilently();
}

// The flag covers the whole task, including the restarted summaries, so repeated presses do not
// stack up requests.
void ProfileController::_refreshProfile()
{
    if (m_refreshing)
        return;
    setFlag(m_refreshing, true);
    QCoro::connect(refreshProfileTask(), this, [] {});
}

// The controller may be destroyed during either await, so `self` is checked after each one before
// a member is touched.
QCoro::Task<void> ProfileController::refreshProfileTask()
{
    const QPointer<ProfileController> self(this);
    SessionStore &store = m_store;
    const std::optional<QString> startedFor = sessionUserOf(store);
    std::exception_ptr failure;
    const Settled<QJsonObject> answer = co_await settled(store.gatewayClient().checkAuth());
    if (!self)
        co_return;
    // A failed check skips the restart. A record that was not applied also skips it but leaves
    // `failure` empty, so the refresh then ends without a notice.
    failure = answer.failure;
    // The summaries restart with the new record, and the refresh ends when their answers are in.
    if (!failure && applyUserFor(startedFor, *answer.value))
        failure = (co_await restartSummaries()).failure;
    if (!self)
        co_return;
    // The flag is lowered even if the account has changed, or no further refresh could start; only
    // the notice depends on the user being the same.
    setFlag(m_refreshing, false);
    if (failure && sessionUserOf(store) == startedFor)
        Q_EMIT bottomNotice(friendlyError(failure, u"刷新账号信息失败。"_s));
}

void ProfileController::uploadAvatar(const QString &croppedFile)
{
    // The call takes over the file, so one that is turned away must still delete it: no upload
    // task will do so.
    if (m_uploadingAvatar) {
        QFile::remove(croppedFile);
        return;
    }
    setFlag(m_uploadingAvatar, true);
    const std::optional<QString> startedFor = sessionUser();
    QCoro::connect(settled(uploadThenDelete(m_store.gatewayClient(), croppedFile)), this,
                   [this, startedFor](const Settled<QJsonObject> &outcome) {
                       // Lowered before the user check, because that check may return early and
                       // would leave uploads blocked.
                       setFlag(m_uploadingAvatar, false);
                       if (sessionUser() != startedFor)
                           return; // signed out meanwhile: nothing to show to anyone
                       if (outcome.failure) {
                           Q_EMIT bottomNotice(friendlyError(outcome.failure, u"头像上传失败。"_s));
                           return;
                       }
                       if (applyUserFor(startedFor, *outcome.value))
                           Q_EMIT centerNotice(u"头像已更新"_s);
                   });
}

// --- updates --------------------------------------------------------------------------------

void ProfileController::checkUpdate()
{
    // A check and a download exclude each other, since the check replaces m_updateInfo, which the
    // download works from. A silent check holds the same flag.
    if (m_checkingUpdate || m_downloadingUpdate)
        return;
    setFlag(m_checkingUpdate, true);
    QCoro::connect(settled(m_updates.checkGatewayUpdate()), this, [this](const Settled<AppUpdateInfo> &outcome) {
        setFlag(m_checkingUpdate, false);
        if (outcome.failure) {
            Q_EMIT bottomNotice(friendlyError(outcome.failure, u"检查更新失败。"_s));
            return;
        }
        // Stored whether or not there is a newer build, so that the state shows the latest answer.
        // After a failure the previous one stays.
        m_updateInfo = *outcome.value;
        Q_EMIT changed();
        if (m_updateInfo->hasUpdate)
            Q_EMIT updateAvailable(*m_updateInfo);
        else
            Q_EMIT centerNotice(u"已是最新版本 "_s + currentVersionName());
    });
}

// Shares the flag and the stored result with checkUpdate but emits neither a notice nor
// updateAvailable; changed() is the only sign of a new answer.
void ProfileController::checkUpdateSilently()
{
    if (m_checkingUpdate || m_downloadingUpdate)
        return;
    setFlag(m_checkingUpdate, true);
    QCoro::connect(settled(m_updates.checkGatewayUpdate()), this, [this](const Settled<AppUpdateInfo> &outcome) {
        setFlag(m_checkingUpdate, false);
        // A silent check stays silent: a failure only means no red dot this time.
        if (outcome.value) {
            m_updateInfo = *outcome.value;
            Q_EMIT changed();
        }
    });
}

void ProfileController::downloadUpdate()
{
    // There must be an answer from an earlier check, as the download takes its details from it.
    if (!m_updateInfo || m_downloadingUpdate || m_checkingUpdate)
        return;
    // Cleared before the flag is raised, because setFlag emits changed() and the view would
    // briefly show the last download's progress.
    m_downloadProgress.reset();
    setFlag(m_downloadingUpdate, true);
    const QPointer<ProfileController> self(this);
    // The service holds this callback and may still call it after the controller is gone, hence
    // the QPointer instead of a bare `this`.
    AppUpdateService::Progress progress = [self](qint64 received, qint64 total) {
        // Without a known total there is nothing to divide by, so the progress keeps its last
        // value. With a total of 2048, 512 received bytes give 0.25.
        if (!self || total <= 0)
            return;
        self->m_downloadProgress = double(received) / double(total);
        Q_EMIT self->changed();
    };
    QCoro::connect(settled(downloadAndOpen(m_updates, *m_updateInfo, std::move(progress))), this,
                   [this](const Settled<InstallerOutcome> &outcome) {
                       m_downloadProgress.reset();
                       setFlag(m_downloadingUpdate, false);
                       // Three ends: a failure, an installer that was started, or a finished file
                       // that the screen has to point the user to.
                       if (outcome.failure)
                           Q_EMIT bottomNotice(friendlyError(outcome.failure, u"更新下载失败。"_s));
                       else if (outcome.value->started)
                           Q_EMIT centerNotice(u"安装界面已打开"_s);
                       else
                           Q_EMIT installerReady(outcome.value->file);
                   });
}

// --- cache and sign-out ---------------------------------------------------------------------

void ProfileController::clearCache()
{
    if (m_clearingCache)
        return;
    setFlag(m_clearingCache, true);
    QCoro::connect(settled(m_store.imageCache().clearCache()), this, [this](const Settled<void> &outcome) {
        setFlag(m_clearingCache, false);
        if (outcome.failure) {
            Q_EMIT bottomNotice(friendlyError(outcome.failure, u"缓存清理失败。"_s));
            return;
        }
        // The stored size is out of date after clearing, so it is measured anew. This goes through
        // the common restart and fetches the other summaries again as well.
        _refreshCacheSize();
        Q_EMIT centerNotice(u"图片缓存已清理"_s);
    });
}

void ProfileController::logout()
{
    if (m_loggingOut)
        return;
    setFlag(m_loggingOut, true);
    QCoro::connect(settled(m_store.gatewayClient().logout()), this, [this](const Settled<void> &outcome) {
        setFlag(m_loggingOut, false);
        if (outcome.failure) {
            // The session still stands at the gateway; saying nothing would leave the user
            // pressing a button that seems dead.
            Q_EMIT logoutFailed(friendlyError(outcome.failure, u"退出登录失败。"_s));
            return;
        }
        // Local state is cleared only after the gateway has agreed; the failure branch above
        // leaves the session untouched.
        endSessionLocally();
    });
}

// Unlike the logout() path, this first clears the client's own session explicitly and then joins
// the same cleanup.
void ProfileController::signOutLocally()
{
    m_store.gatewayClient().clearLocalSession();
    endSessionLocally();
}

// signedOut comes last, so that its receivers find the image providers emptied and no user in the
// session.
void ProfileController::endSessionLocally()
{
    m_store.generateImagesProvider().clear();
    m_store.editImagesProvider().clear();
    m_store.authStateProvider.set(std::nullopt);
    m_store.historyRetentionProvider.set(historyRetentionSummaryFromUser(QJsonValue()));
    Q_EMIT signedOut();
}

// --- forms ----------------------------------------------------------------------------------

bool ProfileController::usernameEditable(const QJsonObject &user)
{
    // Only an explicit false forbids editing. A missing key yields an undefined value, which
    // differs from false, so such a record counts as editable.
    return user.value("can_edit_username"_L1) != QJsonValue(false);
}

std::optional<QString> ProfileController::profileError(const QString &username, const QString &displayName,
                                                       bool usernameEditable)
{
    // One letter plus 3 to 23 further characters gives the 4 to 24 that the message states: "abc"
    // fails and "abc1" passes.
    static const QRegularExpression pattern(u"^[a-z][a-z0-9_-]{3,23}$"_s);
    // A name that cannot be edited is not checked, so one that breaks the pattern does not stop a
    // change of the display name.
    if (usernameEditable && !pattern.match(username.trimmed()).hasMatch())
        return u"账号需为 4–24 位，以小写字母开头，只允许小写字母、数字、下划线和短横线。"_s;
    // Blanks at the ends do not count. size() counts UTF-16 units, so a character outside the
    // basic plane counts as two.
    const qsizetype length = displayName.trimmed().size();
    if (length < 2 || length > 32)
        return u"显示名称长度需为 2–32 个字符。"_s;
    return std::nullopt;
}

// Nothing is trimmed here: blanks are part of a password. The checks run in order and the first
// that fails gives the message.
std::optional<QString> ProfileController::passwordError(const QString &current, const QString &next,
                                                        const QString &confirmation)
{
    if (current.isEmpty() || next.isEmpty())
        return u"请填写当前密码和新密码。"_s;
    if (next.size() < 10)
        return u"新密码至少需要 10 位。"_s;
    if (confirmation != next)
        return u"两次输入的新密码不一致。"_s;
    return std::nullopt;
}

std::optional<QString> ProfileController::emailCodeError(const QString &email)
{
    // \s with Unicode properties, so that an ideographic space (U+3000) counts as a blank too.
    static const QRegularExpression pattern(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s,
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QString trimmed = email.trimmed();
    if (trimmed.isEmpty())
        return u"请先填写邮箱。"_s;
    if (!pattern.match(trimmed).hasMatch())
        return u"邮箱格式不正确。"_s;
    return std::nullopt;
}

std::optional<QString> ProfileController::bindEmailError(const QString &email, const QString &code)
{
    if (email.trimmed().isEmpty() || code.trimmed().isEmpty())
        return u"请填写邮箱和验证码。"_s;
    // The address is lowered for this comparison only; bindEmail sends it trimmed but with its
    // case kept.
    if (!isAllowedMailAddress(email.trimmed().toLower()))
        return mailDomainMessage();
    return std::nullopt;
}

// The texts are taken by value because the coroutine outlives the call. Bad input throws
// LocalError before a request is made, and a gateway failure passes through to whoever awaits the
// task.
QCoro::Task<void> ProfileController::saveProfile(QString username, QString displayName)
{
    const QJsonObject user = m_store.authStateProvider.value().value_or(QJsonObject());
    const QString account = username.trimmed();
    const QString name = displayName.trimmed();
    if (const auto error = profileError(account, name, usernameEditable(user)))
        throw LocalError(*error);
    const QPointer<ProfileController> self(this);
    // Noted before the request; read after it, the comparison would be with whoever is signed in
    // by then.
    const std::optional<QString> startedFor = sessionUser();
    const QJsonObject updated = co_await m_store.gatewayClient().updateMyProfile(account, name);
    if (!self || !applyUserFor(startedFor, updated))
        co_return;
    Q_EMIT centerNotice(u"个人资料已保存"_s);
}

// No user record comes back, so there is nothing to apply, and the notice needs only a living
// controller.
QCoro::Task<void> ProfileController::changePassword(QString current, QString next, QString confirmation)
{
    if (const auto error = passwordError(current, next, confirmation))
        throw LocalError(*error);
    const QPointer<ProfileController> self(this);
    co_await m_store.gatewayClient().changeMyPassword(current, next);
    if (self)
        Q_EMIT centerNotice(u"密码已修改"_s);
}

QCoro::Task<void> ProfileController::bindEmail(QString email, QString code)
{
    if (const auto error = bindEmailError(email, code))
        throw LocalError(*error);
    const QPointer<ProfileController> self(this);
    const std::optional<QString> startedFor = sessionUser();
    const QJsonObject updated = co_await m_store.gatewayClient().bindMyEmail(email.trimmed(), code.trimmed());
    if (!self || !applyUserFor(startedFor, updated))
        co_return;
    Q_EMIT centerNotice(u"邮箱已绑定"_s);
}

// --- presentation ---------------------------------------------------------------------------

QString ProfileController::_formatBytes(qint64 bytes)
{
    // Whole bytes below 1024, then one decimal: 1536 gives "1.5 KB". MB is the largest unit, so
    // 1073741824 gives "1024.0 MB".
    if (bytes < 1024)
        return u"%1 B"_s.arg(bytes);
    const double kilobytes = double(bytes) / 1024.0;
    if (kilobytes >= 1024.0)
        return u"%1 MB"_s.arg(kilobytes / 1024.0, 0, 'f', 1);
    return u"%1 KB"_s.arg(kilobytes, 0, 'f', 1);
}

QString ProfileController::_briefReleaseNotes(const QString &notes)
{
    QStringList kept;
    for (const QString &line : notes.split(QRegularExpression(u"\r\n|\r|\n"_s))) {
        const QString trimmed = line.trimmed();
        // Blank lines are dropped before counting: six lines of text with a blank one among them
        // give the first five texts.
        if (!trimmed.isEmpty())
            kept << trimmed;
        if (kept.size() == 5)
            break;
    }
    return kept.isEmpty() ? u"包含最新修复与体验优化。"_s : kept.join(u'\n');
}

} // namespace kavrel
