/*
 * Restores the session, fetches the inbox through the session's shared client and prints the
 * entries that notificationItems picks out of the answer. An exception from any step before the
 * return is kept past the catch and handed to fail, which yields ExitFailure.
 */
#include "cli_notification_commands.h"

#include "notification_readers.h"

#include <QJsonDocument>

namespace kavrel::cli {

QCoro::Task<int> listNotifications(CliSession &session, bool unreadOnly)
{
    std::exception_ptr failure;
    try {
        co_await session.restoreSession();
        const QJsonObject inbox = co_await session.client.getMyNotifications(
            80, unreadOnly ? QStringLiteral("unread") : QStringLiteral("all"));
        // Entries that are not notifications are dropped, as the inbox drops them.
        for (const QJsonObject &notification : notificationItems(inbox))
            session.out << QString::fromUtf8(QJsonDocument(notification).toJson(QJsonDocument::Compact)) << '\n';
        // Ending lines with '\n' leaves text in the stream's buffer; this writes the rest out
        // before success is reported.
        session.out.flush();
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, QStringLiteral("读取通知失败。"));
}

} // namespace kavrel::cli
