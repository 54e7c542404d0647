// The gallery endpoints of the gateway client: the public feed and the viewer's collections, one
// post, its likes, favourites and downloads, and its comments.

#include "gateway_client.h"

namespace kavrel {

namespace {

// Reads and changes gallery posts and their comments. Calls on a single post build their address
// from postPath, which encodes the id so that a slash in it cannot add a path segment. Reads of
// the feed and of one post go through _getMap. The like, favourite, comment and download calls
// nest expectObject inside _guard, so a reply of the wrong shape is reported with the same context
// text as a failed request.
QString postPath(const QString &id)
{
    return QStringLiteral("/api/gallery/posts/") + encodePathSegment(id);
}

OrderedFields galleryQuery(const std::optional<QString> &action, const QString &search, int page, int pageSize,
                           const QString &sort, const QString &view)
{
    // A search of " cat " is sent as keyword=cat, and a blank one adds no field. A missing and an
    // empty action are treated alike, whereas view, sort, page and page_size are sent whatever
    // their value.
    OrderedFields fields{{QStringLiteral("view"), view}};
    if (const QString keyword = search.trimmed(); !keyword.isEmpty())
        fields.append({QStringLiteral("keyword"), keyword});
    if (action && !action->isEmpty())
        fields.append({QStringLiteral("action"), *action});
    fields.append({QStringLiteral("sort"), sort});
    fields.append({QStringLiteral("page"), page});
    fields.append({QStringLiteral("page_size"), pageSize});
    return fields;
}

// A comment list is a JSON array (its object entries, in order) or null for none; any other
// shape is a failure.
QCoro::Task<QList<QJsonObject>> commentList(QCoro::Task<QJsonValue> pending)
{
    // The pending request is awaited inside this coroutine, so a failed request and a rejected
    // shape both surface from its own task, where the _guard in getGalleryComments catches them.
    const QJsonValue body = co_await std::move(pending);
    QList<QJsonObject> comments;
    // This test must come before requireList, which would otherwise be handed a null body and not
    // an array.
    if (body.isNull() || body.isUndefined())
        co_return comments;
    for (const QJsonValue &entry : requireList(body)) {
        // Entries that are not objects are skipped without an error: [{"id":1}, 5, null] yields
        // one comment.
        if (entry.isObject())
            comments.append(entry.toObject());
    }
    co_return comments;
}

} // namespace

QCoro::Task<QJsonObject> GatewayClient::getGalleryPosts(std::optional<QString> action, QString search, int page,
                                                        int pageSize, QString sort, QString view)
{
    const QString path = QStringLiteral("/api/gallery/posts") +
                         encodeQuery(galleryQuery(action, search, page, pageSize, sort, view));
    co_return co_await _getMap(path, QStringLiteral("读取画廊失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::getGalleryPost(QString id)
{
    co_return co_await _getMap(postPath(id), QStringLiteral("读取作品详情失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::toggleGalleryLike(QString id)
{
    co_return co_await _guard(expectObject(request("POST", postPath(id) + QStringLiteral("/like"))),
                              QStringLiteral("点赞失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::toggleGalleryFavorite(QString id)
{
    co_return co_await _guard(expectObject(request("POST", postPath(id) + QStringLiteral("/favorite"))),
                              QStringLiteral("收藏失败。"));
}

QCoro::Task<void> GatewayClient::deleteGalleryPost(QString id)
{
    // The reply body is discarded, so completing without an exception is the only sign of success.
    co_await _guard(request("DELETE", postPath(id)), QStringLiteral("删除作品失败。"));
}

QCoro::Task<QList<QJsonObject>> GatewayClient::getGalleryComments(QString id)
{
    co_return co_await _guard(commentList(request("GET", postPath(id) + QStringLiteral("/comments"))),
                              QStringLiteral("读取评论失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::addGalleryComment(QString id, QString content,
                                                          std::optional<QString> parentCommentId)
{
    OrderedFields fields{{QStringLiteral("content"), content}};
    // Without a parent id, or with an empty one, the field is left out and not sent blank.
    if (parentCommentId && !parentCommentId->isEmpty())
        fields.append({QStringLiteral("parent_comment_id"), *parentCommentId});
    co_return co_await _guard(
        expectObject(postForm(postPath(id) + QStringLiteral("/comments"), fields, std::nullopt)),
        QStringLiteral("发表评论失败。"));
}

QCoro::Task<void> GatewayClient::deleteGalleryComment(QString commentId)
{
    // A comment is addressed by its own id alone; the post it belongs to is not part of the path.
    co_await _guard(request("DELETE", QStringLiteral("/api/gallery/comments/") + encodePathSegment(commentId)),
                    QStringLiteral("删除评论失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::recordGalleryDownload(QString id)
{
    co_return co_await _guard(expectObject(request("POST", postPath(id) + QStringLiteral("/download"))),
                              QStringLiteral("下载图片失败。"));
}

} // namespace kavrel
