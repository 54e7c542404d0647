// The history endpoints of the gateway client: the user's own results, their retries, share
// links, and publishing them to the gallery or withdrawing them.

#include "gateway_client.h"

namespace kavrel {

namespace {

// Reads and changes the user's image history and links its entries to the gallery. historyItemPath
// addresses an entry itself, while galleryHistoryPath addresses the gallery post through the
// history id it came from; both encode the id as a single path segment. Publishing and withdrawing
// by history id use the same path and differ only in the HTTP method.
QString historyItemPath(const QString &id)
{
    return QStringLiteral("/api/images/history/") + encodePathSegment(id);
}

QString galleryHistoryPath(const QString &historyId)
{
    return QStringLiteral("/api/gallery/posts/history/") + encodePathSegment(historyId);
}

// The search text goes out under all three names the gateway's versions have read it by.
OrderedFields historyQuery(int page, const std::optional<QString> &action, const QString &search, int pageSize,
                           const std::optional<QString> &status)
{
    OrderedFields fields{{QStringLiteral("page"), page}, {QStringLiteral("page_size"), pageSize}};
    // Trimmed once, so the three copies are identical: " cat " becomes keyword=cat, q=cat and
    // query=cat, and a search of spaces adds none of them.
    const QString text = search.trimmed();
    if (!text.isEmpty()) {
        for (const char *key : {"keyword", "q", "query"})
            fields.append({QString::fromLatin1(key), text});
    }
    // A missing filter and an empty one both mean that no field is sent.
    if (action && !action->isEmpty())
        fields.append({QStringLiteral("action"), *action});
    if (status && !status->isEmpty())
        fields.append({QStringLiteral("status"), *status});
    return fields;
}

} // namespace

QCoro::Task<QJsonObject> GatewayClient::getHistory(int page, std::optional<QString> action, QString search,
                                                   int pageSize, std::optional<QString> status)
{
    const QString path =
        QStringLiteral("/api/images/history") + encodeQuery(historyQuery(page, action, search, pageSize, status));
    co_return co_await _getMap(path, QStringLiteral("读取历史失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::retryHistoryGenerate(QString id)
{
    co_return co_await _guard(expectObject(request("POST", historyItemPath(id) + QStringLiteral("/retry"))),
                              QStringLiteral("重试生成失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::createImageShareLink(QString historyId, QString url)
{
    // Each identifier is added only if something remains after trimming. Both go out when both are
    // given, and with neither the request is still sent with no fields.
    OrderedFields fields;
    if (const QString id = historyId.trimmed(); !id.isEmpty())
        fields.append({QStringLiteral("history_id"), id});
    if (const QString trimmedUrl = url.trimmed(); !trimmedUrl.isEmpty())
        fields.append({QStringLiteral("url"), trimmedUrl});
    co_return co_await _postMap(QStringLiteral("/api/images/share-links"), fields, QStringLiteral("创建分享链接失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::deleteHistoryItem(QString id)
{
    // _mapResponse runs after the guard has finished, so the guard's context text covers only the
    // request itself. The calls that put expectObject inside the guard cover the shape check as
    // well.
    const QJsonValue body = co_await _guard(request("DELETE", historyItemPath(id)), QStringLiteral("删除图片记录失败。"));
    co_return _mapResponse(body);
}

QCoro::Task<QJsonObject> GatewayClient::publishGalleryPost(QString historyId)
{
    co_return co_await _guard(expectObject(request("POST", galleryHistoryPath(historyId))),
                              QStringLiteral("发布到画廊失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::unpublishGalleryPostByHistory(QString historyId)
{
    co_return co_await _guard(expectObject(request("DELETE", galleryHistoryPath(historyId))),
                              QStringLiteral("取消发布失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::unpublishGalleryPost(QString postId)
{
    // This variant takes the id of the gallery post, not of the history entry, so the two kinds of
    // id must not be swapped between it and unpublishGalleryPostByHistory.
    co_return co_await _guard(
        expectObject(request("DELETE", QStringLiteral("/api/gallery/posts/") + encodePathSegment(postId))),
        QStringLiteral("取消发布失败。"));
}

} // namespace kavrel
