#pragma once

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace kavrel::sim {

/// Every user's notifications, newest first, kept in memory for the life of the process (like the
/// gallery and the rewards). Any family may notify a user (a comment on a post, a reply to
/// feedback, a welfare grant); the inbox routes read and mark them.
class NotificationBook final
{
public:
    /// Adds `notification` (shaped as the inbox answers it: "type", "title", "body",
    /// "category"/"category_label", "actor_display_name", "resource_type", "resource_id", …) at the
    /// top of the user's inbox. Fills "id" with a new one, "is_read" with false and "created_at"
    /// with `at` (UTC, ISO 8601) when those are absent, and returns the id.
    QString add(const QString &userId, QJsonObject notification, const QDateTime &at);

    /// The user's notifications, newest first (empty for a user with none).
    [[nodiscard]] QList<QJsonObject> of(const QString &userId) const;

    /// Marks one of the user's notifications read; false when the user has none with that id.
    bool markRead(const QString &userId, const QString &id);
    /// Marks all the user's notifications read and returns how many were unread.
    int markAllRead(const QString &userId);

private:
    QHash<QString, QList<QJsonObject>> m_byUser;
    int m_nextId = 1;
};

} // namespace kavrel::sim
