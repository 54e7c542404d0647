#pragma once

#include "async_value.h"
#include "notification_readers.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace kavrel {

class SessionStore;

/// The notifications inbox without widgets: the selected category and read state, the list
/// request on show (only the newest one counts), the categories of the last answer, opening a
/// notification (marked read first, then the gallery post or the feedback it concerns) and
/// marking everything read. Notices go out as signals.
///
/// Every press sends one request: a notification whose mark-read is running does not open again,
/// and "全部已读" is ignored while its request runs (the flag is set before the request starts).
/// Work that waits on the gateway stops when the controller is gone or another user signed in.
class NotificationsController final : public QObject
{
    Q_OBJECT

public:
    /// How a notification's target is shown: each pushes its screen and ends when that closes.
    struct Targets
    {
        std::function<QCoro::Task<void>(QJsonObject post)> showGalleryPost;
        std::function<QCoro::Task<void>()> showFeedback;
    };

    /// The size of the request for every category.
    static constexpr int inboxLimit = 80;

    NotificationsController(SessionStore &store, Targets targets, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(NotificationsController)

    [[nodiscard]] const QString &category() const { return m_category; }
    [[nodiscard]] const QString &readState() const { return m_readState; }
    /// The pending list request: loading, its answer, or its failure.
    [[nodiscard]] const AsyncValue<QJsonObject> &inbox() const { return m_inbox; }
    /// The notifications of the answer shown, in the gateway's order.
    [[nodiscard]] const QList<QJsonObject> &items() const { return m_items; }
    /// The category row of the last answer ("全部" first); empty: no row. Kept while a reload runs.
    [[nodiscard]] const QList<NotificationCategory> &categories() const { return m_categories; }
    /// Whether the mark-read request of the notification `id` is running.
    [[nodiscard]] bool isMarking(const QString &id) const { return m_marking.contains(id); }
    [[nodiscard]] bool markingAll() const { return m_markingAll; }

    /// Loads the list again with the filters; the request before it no longer counts.
    void reload();
    /// reload(), ending when its answer is in (pulling the list down waits for it).
    QCoro::Task<void> refresh();
    /// Chooses a category chip ("all" for every category); the selected one does nothing.
    void selectCategory(const QString &key);
    /// Chooses "all", "unread" or "read"; the selected one does nothing.
    void selectReadState(const QString &key);
    /// Opens a notification: marks it read when it is unread, shows its target, then reloads.
    /// Ignored while that notification is being opened (its mark-read running, its post being
    /// fetched or shown), so that a double click opens it once.
    void open(const QJsonObject &notification);
    /// Marks every notification read; ignored while that request runs.
    void markAllRead();

Q_SIGNALS:
    void changed();
    void centerNotice(const QString &message);
    void failureNotice(const QString &message);

private:
    QCoro::Task<void> load();
    QCoro::Task<void> openTask(QJsonObject notification);
    QCoro::Task<void> openSteps(QJsonObject notification);
    QCoro::Task<void> markAllTask();
    [[nodiscard]] std::optional<QString> sessionUser() const;

    SessionStore &m_store;
    Targets m_targets;
    QString m_category;
    QString m_readState;
    AsyncValue<QJsonObject> m_inbox;
    QList<QJsonObject> m_items;
    QList<NotificationCategory> m_categories;
    QSet<QString> m_marking;
    QSet<QString> m_opening;
    bool m_markingAll = false;
    /// Raised by every list request: only the newest answer is shown.
    quint64 m_generation = 0;
};

} // namespace kavrel
