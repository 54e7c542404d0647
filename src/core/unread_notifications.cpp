/*
 * Fetches the notification summary and decides whether the answer may enter the store's shared
 * holder. Explicit calls and the poll timer both end in refresh(), which notes a generation number
 * and the session's user before it waits and compares both afterwards. A change of user in the
 * auth state raises the same generation, so requests already on their way lose their claim to the
 * holder.
 */
#include "unread_notifications.h"

#include "api_error.h"
#include "gateway_client.h"
#include "logging.h"
#include "notification_readers.h"
#include "providers.h"
#include "value_parsers.h"

#include <QPointer>

namespace kavrel {

namespace {

// None stands both for nobody signed in and for a record without an id.
std::optional<QString> userIdOf(const std::optional<QJsonObject> &user)
{
    return user ? textForm(user->value(QLatin1String("id"))) : std::nullopt;
}

// Awaits a refresh whose failure nobody waits for: it is logged, and the last count stays.
QCoro::Task<void> loggingFailure(QCoro::Task<void> pending)
{
    try {
        co_await std::move(pending);
    } catch (...) {
        qCInfo(lcSession) << "the unread notifications could not be read; the last count stays:"
                          << friendlyError(std::current_exception(), QStringLiteral("读取通知失败。"));
    }
}

} // namespace

UnreadNotifications::UnreadNotifications(SessionStore &store, QObject *parent)
    : QObject(parent), m_store(store), m_user(userIdOf(store.authStateProvider.value()))
{
    m_poll.setInterval(pollInterval);
    connect(&m_poll, &QTimer::timeout, this, &UnreadNotifications::_pollNow);
    store.authStateProvider.observe(this, [this](const auto &, const std::optional<QJsonObject> &current) {
        // Ids are compared, not records: publishing the same user again with other fields keeps
        // the count.
        if (userIdOf(current) != m_user) {
            m_user = userIdOf(current);
            userChanged();
        }
    });
}

void UnreadNotifications::userChanged()
{
    // The former user's count must not show for the next one, nor an answer on its way for it.
    ++m_generation;
    m_store.notificationSummaryProvider.set(AsyncValue<QJsonObject>::loading());
}

QCoro::Task<void> UnreadNotifications::refresh()
{
    // With two overlapping requests numbered 1 and 2, the first finds m_generation at 2 when it
    // resumes and leaves the holder alone, whichever answer comes first.
    const quint64 generation = ++m_generation;
    // The object may be destroyed during the wait, so members are read afterwards only once this
    // pointer has been checked; store and client are held as local references for the same reason.
    const QPointer<UnreadNotifications> self(this);
    SessionStore &store = m_store;
    GatewayClient &client = store.gatewayClient();
    const std::optional<QString> startedFor = client.sessionUserId();
    // A shown error gives way to loading for the retry, while held data stays visible.
    if (store.notificationSummaryProvider.value().hasError())
        store.notificationSummaryProvider.set(AsyncValue<QJsonObject>::loading());
    QJsonObject answer;
    std::exception_ptr failure;
    try {
        answer = co_await client.getMyNotifications(summaryLimit, QString());
    } catch (...) {
        // Kept rather than handled here, because the checks below decide whether it is shown,
        // thrown or dropped.
        failure = std::current_exception();
    }
    // Another user's answer belongs to nobody now: it is neither shown nor reported.
    if (!self || client.sessionUserId() != startedFor)
        co_return;
    if (generation == m_generation) {
        if (!failure)
            store.notificationSummaryProvider.set(AsyncValue<QJsonObject>::withData(answer));
        else if (!store.notificationSummaryProvider.value().hasData())
            store.notificationSummaryProvider.set(AsyncValue<QJsonObject>::withError(failure));
    }
    // A superseded request still reports its failure to its own caller, as long as the user is the
    // same.
    if (failure)
        std::rethrow_exception(failure);
}

void UnreadNotifications::refreshQuietly()
{
    QCoro::connect(loggingFailure(refresh()), this, [] {});
}

void UnreadNotifications::setWindowActive(bool active)
{
    // Starting a running QTimer would begin its interval anew, so repeated activations would keep
    // postponing the poll.
    if (active && !m_poll.isActive())
        m_poll.start();
    else if (!active)
        m_poll.stop();
}

void UnreadNotifications::_pollNow()
{
    if (m_store.gatewayClient().sessionUserId())
        refreshQuietly();
}

qint64 heldUnreadCount(const SessionStore &store)
{
    const AsyncValue<QJsonObject> &held = store.notificationSummaryProvider.value();
    return held.data ? notificationUnreadTotal(*held.data) : 0;
}

} // namespace kavrel
