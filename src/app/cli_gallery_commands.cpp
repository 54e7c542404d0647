/*
 * Fetches one gallery page after restoring the session and writes its posts as JSON lines,
 * flushing once at the end; failures go through session.fail().
 */
#include "cli_gallery_commands.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kavrel::cli {

QCoro::Task<int> listGallery(CliSession &session, GalleryCommandOptions options)
{
    std::exception_ptr failure;
    try {
        co_await session.restoreSession();
        const QJsonObject page = co_await session.client.getGalleryPosts(options.action, options.query, options.page,
                                                                         options.pageSize, options.sort, options.view);
        // A missing "items", or one that is not an array, turns into an empty array, so such an
        // answer prints nothing and still ends with ExitOk.
        for (const QJsonValue &item : page.value(QLatin1String("items")).toArray()) {
            // Entries that are not posts are dropped, as the gallery screen drops them.
            if (item.isObject())
                session.out << QString::fromUtf8(QJsonDocument(item.toObject()).toJson(QJsonDocument::Compact)) << '\n';
        }
        session.out.flush();
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, QStringLiteral("读取画廊失败。"));
}

} // namespace kavrel::cli
