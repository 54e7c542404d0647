#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <chrono>
#include <optional>

namespace kavrel {

class SessionStore;

/// Keeps the session store's notification summary (the holder behind the profile's "通知" badge)
/// current: the profile's restart point, every mark-read and mark-all, the return to the
/// foreground, and a poll once a minute while the window is active and someone is signed in, so
/// that a reply or a grant shows without a restart.
///
/// Only the newest request counts, and only for the user it started for: an answer that arrives
/// after a sign-out or a switch of account never fills the holder. A change of user empties it.
class UnreadNotifications final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds pollInterval = std::chrono::minutes(1);
    /// The size of the summary's request.
    static constexpr int summaryLimit = 20;

    explicit UnreadNotifications(SessionStore &store, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(UnreadNotifications)

    /// Fetches the summary and publishes it. A summary already held stays until the new one is in,
    /// and stays when the request fails (the failure is thrown all the same).
    QCoro::Task<void> refresh();
    /// refresh() for callers that do not wait: a failure is logged and the last summary stays.
    void refreshQuietly();

    /// The window became active or inactive: the minute's poll runs only while it is active.
    void setWindowActive(bool active);
    [[nodiscard]] bool polling() const { return m_poll.isActive(); }
    /// What the poll does when the minute is up; tests call it instead of waiting a minute.
    void _pollNow();

private:
    void userChanged();

    SessionStore &m_store;
    QTimer m_poll;
    /// Raised by every request and every change of user: only the newest answer is kept.
    quint64 m_generation = 0;
    std::optional<QString> m_user;
};

/// The unread count the badge shows: the held summary's "unread_count", 0 while none is held.
[[nodiscard]] qint64 heldUnreadCount(const SessionStore &store);

} // namespace kavrel
