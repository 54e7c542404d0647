/*
 * Loads the inbox for the chosen filters and turns presses into gateway requests, reporting
 * through changed() and the two notice signals. Filters, opening and marking all lead back to
 * load(), so the items are replaced by the gateway's answers and not edited in place. The tasks
 * are coroutines that start within the call and may resume when the controller is gone, so after a
 * wait they test a QPointer before they touch a member.
 */
#include "notifications_controller.h"

#include "api_error.h"
#include "gateway_client.h"
#include "providers.h"
#include "task_outcome.h"
#include "unread_notifications.h"
#include "value_parsers.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

NotificationsController::NotificationsController(SessionStore &store, Targets targets, QObject *parent)
    : QObject(parent), m_store(store), m_targets(std::move(targets)),
      m_category(QString::fromUtf16(kAllNotificationsKey)), m_readState(u"all"_s)
{
}

std::optional<QString> NotificationsController::sessionUser() const
{
    return m_store.gatewayClient().sessionUserId();
}

void NotificationsController::reload()
{
    QCoro::connect(load(), this, [] {});
}

QCoro::Task<void> NotificationsController::refresh()
{
    return load();
}

QCoro::Task<void> NotificationsController::load()
{
    // Two quick choices make, say, generations 4 and 5: the answer to 4 then finds 5 and is
    // dropped, whichever comes in first.
    const quint64 generation = ++m_generation;
    const QPointer<NotificationsController> self(this);
    GatewayClient &client = m_store.gatewayClient();
    const std::optional<QString> startedFor = sessionUser();
    m_inbox = AsyncValue<QJsonObject>::loading();
    Q_EMIT changed();
    // The read state is always one of the three, so "read_state" always goes out.
    QCoro::Task<QJsonObject> request = m_category == QStringView(kAllNotificationsKey)
                                           ? client.getMyNotifications(inboxLimit, m_readState)
                                           : client.getMyNotificationsByCategory(m_category, m_readState);
    const Settled<QJsonObject> outcome = co_await settled(std::move(request));
    // A reload meanwhile replaced this request; another user's answer belongs to nobody now.
    if (!self || generation != m_generation || client.sessionUserId() != startedFor)
        co_return;
    // A failure leaves the items and categories of the last answer in place, so the category row
    // stays on show.
    if (outcome.failure) {
        m_inbox = AsyncValue<QJsonObject>::withError(outcome.failure);
    } else {
        m_inbox = AsyncValue<QJsonObject>::withData(*outcome.value);
        m_items = notificationItems(*outcome.value);
        m_categories = notificationCategoryChips(*outcome.value);
    }
    Q_EMIT changed();
}

void NotificationsController::selectCategory(const QString &key)
{
    if (key == m_category)
        return;
    // Set before reload(), which reads the filter and emits changed() before it returns.
    m_category = key;
    reload();
}

void NotificationsController::selectReadState(const QString &key)
{
    if (key == m_readState)
        return;
    m_readState = key;
    reload();
}

void NotificationsController::open(const QJsonObject &notification)
{
    const QString id = notificationId(notification);
    if (isMarking(id) || m_opening.contains(id))
        return; // its mark-read is on its way, or it is open already: the card does not react
    QCoro::connect(openTask(notification), this, [] {});
}

// openSteps() ends at several points; this wrapper releases the id after each of them. The record
// is taken by value because the caller's may be gone when the coroutine resumes.
QCoro::Task<void> NotificationsController::openTask(QJsonObject notification)
{
    const QPointer<NotificationsController> self(this);
    const QString id = notificationId(notification);
    // Without an id a notification is neither guarded against a second press nor marked read, but
    // its target still opens.
    if (!id.isEmpty())
        m_opening.insert(id);
    co_await openSteps(notification);
    if (self)
        m_opening.remove(id);
}

QCoro::Task<void> NotificationsController::openSteps(QJsonObject notification)
{
    const QPointer<NotificationsController> self(this);
    SessionStore &store = m_store;
    GatewayClient &client = store.gatewayClient();
    const std::optional<QString> startedFor = sessionUser();
    // The captured locals live in the coroutine's frame and so last across the waits. `self` is
    // tested first.
    const auto stillHere = [&] { return self && client.sessionUserId() == startedFor; };

    const QString id = notificationId(notification);
    if (!id.isEmpty() && notificationUnread(notification)) {
        // Added before the request starts: a second tap in the meantime finds it.
        m_marking.insert(id);
        Q_EMIT changed();
        // A failed mark is not reported: the reload shows whether the gateway recorded it.
        (void)co_await settled(client.markNotificationRead(id));
        // Only the controller's existence counts at this point: the id has to leave m_marking even
        // when another user has signed in.
        if (!self)
            co_return;
        m_marking.remove(id);
        Q_EMIT changed();
        if (!stillHere())
            co_return;
        store.unreadNotifications().refreshQuietly();
    }

    const QString resourceType = textOr(notification.value("resource_type"_L1));
    const QString resourceId = textOr(notification.value("resource_id"_L1));
    if (resourceType == "gallery_post"_L1 && !resourceId.isEmpty()) {
        const Settled<QJsonObject> post = co_await settled(client.getGalleryPost(resourceId));
        if (!stillHere())
            co_return;
        if (post.failure) {
            Q_EMIT failureNotice(friendlyError(post.failure, u"打开画廊作品失败。"_s));
        } else if (m_targets.showGalleryPost) {
            // Ends when the page is closed, so the reload at the end waits for the user's return.
            co_await m_targets.showGalleryPost(*post.value);
            if (!stillHere())
                co_return;
        }
    } else if (resourceType == "feedback"_L1 && m_targets.showFeedback) {
        co_await m_targets.showFeedback();
        if (!stillHere())
            co_return;
    }
    // Read states and counts as the gateway has them now.
    reload();
}

void NotificationsController::markAllRead()
{
    if (m_markingAll)
        return;
    // Set before the request starts: a double click or a held key finds it.
    m_markingAll = true;
    Q_EMIT changed();
    QCoro::connect(markAllTask(), this, [] {});
}

QCoro::Task<void> NotificationsController::markAllTask()
{
    const QPointer<NotificationsController> self(this);
    SessionStore &store = m_store;
    const std::optional<QString> startedFor = sessionUser();
    const Settled<void> outcome = co_await settled(store.gatewayClient().markAllNotificationsRead());
    if (!self)
        co_return;
    // Cleared before the user is compared, since the flag would otherwise keep the next press from
    // doing anything.
    m_markingAll = false;
    Q_EMIT changed();
    if (store.gatewayClient().sessionUserId() != startedFor)
        co_return;
    // The unread count is asked for after a failure too; the list is loaded again only after a
    // success.
    store.unreadNotifications().refreshQuietly();
    if (outcome.failure) {
        Q_EMIT failureNotice(friendlyError(outcome.failure, u"标记通知失败。"_s));
        co_return;
    }
    reload();
    Q_EMIT centerNotice(u"通知已全部标记为已读"_s);
}

} // namespace kavrel
