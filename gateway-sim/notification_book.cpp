/*
 * Keeps one list of JSON notifications per user, with the newest at the front. add() completes the
 * missing keys before storing, and the marking methods change the stored objects in place. Ids are
 * compared as text, so a numeric id in the JSON can match the string taken from a request path.
 */
#include "notification_book.h"

#include <QJsonValue>

namespace kavrel::sim {

namespace {

QString idOf(const QJsonObject &notification)
{
    const QJsonValue id = notification.value(QLatin1String("id"));
    return id.isDouble() ? QString::number(id.toInteger()) : id.toString();
}

} // namespace

QString NotificationBook::add(const QString &userId, QJsonObject notification, const QDateTime &at)
{
    // An id that is neither a number nor a non-empty string counts as absent and is replaced. The
    // counter moves only then.
    if (idOf(notification).isEmpty())
        notification.insert(QStringLiteral("id"), QStringLiteral("n%1").arg(m_nextId++));
    if (!notification.contains(QLatin1String("is_read")))
        notification.insert(QStringLiteral("is_read"), false);
    if (!notification.contains(QLatin1String("created_at")))
        notification.insert(QStringLiteral("created_at"), at.toUTC().toString(Qt::ISODate));
    m_byUser[userId].prepend(notification);
    return idOf(notification);
}

QList<QJsonObject> NotificationBook::of(const QString &userId) const
{
    return m_byUser.value(userId);
}

bool NotificationBook::markRead(const QString &userId, const QString &id)
{
    const auto found = m_byUser.find(userId);
    if (found == m_byUser.end())
        return false;
    for (QJsonObject &notification : *found) {
        if (idOf(notification) == id) {
            notification.insert(QStringLiteral("is_read"), true);
            return true;
        }
    }
    return false;
}

int NotificationBook::markAllRead(const QString &userId)
{
    int marked = 0;
    const auto found = m_byUser.find(userId);
    if (found == m_byUser.end())
        return 0;
    for (QJsonObject &notification : *found) {
        // A missing or non-boolean "is_read" counts as unread too.
        if (notification.value(QLatin1String("is_read")) != QJsonValue(true)) {
            notification.insert(QStringLiteral("is_read"), true);
            ++marked;
        }
    }
    return marked;
}

} // namespace kavrel::sim
