/*
 * Restores the session, fetches one page of image records with the given filters and writes each
 * record as a JSON line.
 */
#include "cli_history_commands.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kavrel::cli {

// listHistory() does not call this, so whoever fills HistoryCommandOptions has to check the size
// first.
bool isHistoryPageSize(int size)
{
    return size == 10 || size == 20 || size == 30 || size == 50;
}

QCoro::Task<int> listHistory(CliSession &session, HistoryCommandOptions options)
{
    std::exception_ptr failure;
    try {
        co_await session.restoreSession();
        const QJsonObject page = co_await session.client.getHistory(options.page, options.action, options.query,
                                                                    options.pageSize, options.status);
        // An answer without an "items" array counts as an empty page: no lines, and ExitOk.
        for (const QJsonValue &item : page.value(QLatin1String("items")).toArray()) {
            // Entries that are not records are dropped, as the history screen drops them.
            if (item.isObject())
                session.out << QString::fromUtf8(QJsonDocument(item.toObject()).toJson(QJsonDocument::Compact)) << '\n';
        }
        session.out.flush();
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, QStringLiteral("无法读取图片记录。"));
}

} // namespace kavrel::cli
