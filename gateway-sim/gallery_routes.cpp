// The gallery endpoints: the feed and the viewer's collections, one post, likes, favourites,
// downloads, deletion, comments, and the pictures of the seeded posts.

#include "gallery_store.h"
#include "multipart.h"
#include "route_families.h"
#include "route_table.h"
#include "sim_state.h"

#include <QJsonArray>
#include <QUrl>

namespace kavrel::sim {

namespace {

// GalleryStore::list narrows by three of these and treats any other text like "all", so an unknown
// view is refused only by the check against this list.
const QStringList kViews{QStringLiteral("all"), QStringLiteral("favorites"), QStringLiteral("liked"),
                         QStringLiteral("mine")};
// Likewise the store sorts by time for any text it does not know, so a misspelt sort has to be
// caught here.
const QStringList kSorts{QStringLiteral("time"), QStringLiteral("popular"), QStringLiteral("comments"),
                         QStringLiteral("downloads")};

SimResponse postNotFound()
{
    return errorResponse(404, QStringLiteral("画廊作品不存在。"));
}

// A post's id on the post routes, a comment's id on the comment deletion route.
QString id(const SimRequest &request)
{
    return request.pathParams.value(QStringLiteral("id"));
}

SimResponse list(const SimState &state, GalleryStore &gallery, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const auto value = [&request](const char *key) {
        return request.query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
    };
    // An empty value counts as absent, so "view=" gives the full feed and no 422.
    const QString view = value("view").isEmpty() ? QStringLiteral("all") : value("view");
    if (!kViews.contains(view))
        return errorResponse(422, QStringLiteral("view 只能是 all、favorites、liked 或 mine。"));
    const QString sort = value("sort").isEmpty() ? QStringLiteral("time") : value("sort");
    if (!kSorts.contains(sort))
        return errorResponse(422, QStringLiteral("sort 只能是 time、popular、comments 或 downloads。"));
    bool pageOk = true;
    bool sizeOk = true;
    const int page = value("page").isEmpty() ? 1 : value("page").toInt(&pageOk);
    const int pageSize = value("page_size").isEmpty() ? 12 : value("page_size").toInt(&sizeOk);
    if (!pageOk || page < 1 || !sizeOk || pageSize < 1 || pageSize > 100)
        return errorResponse(422, QStringLiteral("page 需为正整数，page_size 需在 1 到 100 之间。"));

    // The keyword goes on untrimmed, since the store trims it. The action is not checked: one that
    // no post has gives an empty list.
    const QList<QJsonObject> found = gallery.list(*user, view, value("keyword"), value("action"), sort);
    QJsonArray items;
    // The store returns all matches and the page is cut here. With 25 posts at 12 a page, page 3
    // starts at index 24 and holds one post.
    for (qsizetype i = qsizetype(page - 1) * pageSize; i < found.size() && items.size() < pageSize; ++i)
        items.append(found.at(i));
    const int total = int(found.size());
    // Rounded up, 25 posts at 12 a page give (25 + 11) / 12 = 3 pages; an empty result still
    // counts as one page.
    return jsonResponse(QJsonObject{{QStringLiteral("items"), items},
                                    {QStringLiteral("total"), total},
                                    {QStringLiteral("total_pages"), std::max(1, (total + pageSize - 1) / pageSize)},
                                    {QStringLiteral("page"), page},
                                    {QStringLiteral("page_size"), pageSize}});
}

SimResponse onePost(const SimState &state, GalleryStore &gallery, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const std::optional<QJsonObject> post = gallery.post(*user, id(request));
    return post ? jsonResponse(*post) : postNotFound();
}

// Serves both the like and the favourite route, told apart by the last argument. Each call flips
// the state, so sending the request twice restores it.
SimResponse toggle(const SimState &state, GalleryStore &gallery, const SimRequest &request, bool favourite)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    if (!gallery.toggle(*user, id(request), favourite))
        return postNotFound();
    // Read again after the change, so that the answer carries the new flag and count. The optional
    // has a value because toggle has just found the same post.
    const QJsonObject post = *gallery.post(*user, id(request));
    // This variant wraps only the answer to a like in a list; favourites keep the plain object.
    if (!favourite && gallery.answerVariant == GalleryAnswerVariant::LikeAsList)
        return jsonResponse(QJsonArray{post});
    return jsonResponse(post);
}

SimResponse download(const SimState &state, GalleryStore &gallery, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    // This read also brings in newly published posts, which countDownload does not do itself, so
    // it has to come first.
    const std::optional<QJsonObject> post = gallery.post(*user, id(request));
    if (!post)
        return postNotFound();
    // True for the author and for viewers who have commented. An administrator who has done
    // neither is refused too.
    if (!post->value(QStringLiteral("can_download")).toBool())
        return errorResponse(403, QStringLiteral("评论后才可以下载"));
    // Counted only after the permission check, so refused downloads leave the counter alone. The
    // answer is the post with its new count; the picture's bytes come from the file route.
    gallery.countDownload(id(request));
    return jsonResponse(*gallery.post(*user, id(request)));
}

SimResponse removePost(SimState &state, GalleryStore &gallery, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    // Kept so that the user can be looked up afresh after the removal, when the retention is read
    // for the answer.
    const QString userId = user->id;
    // The store answers in HTTP status numbers; the default branch is the successful 204.
    switch (gallery.remove(*user, id(request))) {
    case 404:
        return postNotFound();
    case 403:
        return errorResponse(403, QStringLiteral("只有作者或管理员可以删除该作品。"));
    default:
        break;
    }
    // The variant changes the answer only: the post is already gone at this point.
    if (gallery.answerVariant == GalleryAnswerVariant::PostDeleteWithoutBody) {
        SimResponse empty;
        empty.status = 204;
        return empty;
    }
    // The history screen withdraws posts here too and reads the retention it answers with.
    QJsonObject body{{QStringLiteral("ok"), true}};
    if (const SimUser *current = state.user(userId))
        body.insert(QStringLiteral("history_retention_quota_summary"), allowanceSummary(current->retention));
    return jsonResponse(body);
}

SimResponse comments(const SimState &state, const GalleryStore &gallery, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    if (gallery.answerVariant == GalleryAnswerVariant::CommentsNull)
        return jsonResponse(QJsonValue::Null);
    QJsonArray list;
    // An unknown post id is no error here: no comment matches it, and the answer is an empty list.
    for (const QJsonObject &comment : gallery.comments(*user, id(request)))
        list.append(comment);
    return jsonResponse(list);
}

SimResponse addComment(const SimState &state, GalleryStore &gallery, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const std::optional<QList<FormPart>> parts = parseFormData(request.header("Content-Type"), request.body);
    if (!parts)
        return errorResponse(422, QStringLiteral("评论需以表单提交。"));
    QString content;
    QString parentId;
    // When a field is repeated the last one wins, and unknown fields are skipped. A missing
    // "content" stays empty and is refused by the store.
    for (const FormPart &part : *parts) {
        if (part.name == QLatin1String("content"))
            content = QString::fromUtf8(part.data);
        else if (part.name == QLatin1String("parent_comment_id"))
            parentId = QString::fromUtf8(part.data).trimmed();
    }
    QJsonObject added;
    const QString refusal = gallery.addComment(*user, id(request), content, parentId, &added);
    // The store reports its refusals as texts, and this one alone means 404. It must match the
    // text in GalleryStore::addComment to the letter, or a missing post would be answered with
    // 422.
    if (refusal == QLatin1String("画廊作品不存在。"))
        return postNotFound();
    if (!refusal.isEmpty())
        return errorResponse(422, refusal);
    return jsonResponse(added, 201);
}

SimResponse removeComment(const SimState &state, GalleryStore &gallery, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    switch (gallery.removeComment(*user, id(request))) {
    case 404:
        return errorResponse(404, QStringLiteral("评论不存在。"));
    case 403:
        return errorResponse(403, QStringLiteral("只能删除自己的评论。"));
    // Success has no body, unlike a post's deletion, which normally answers with JSON.
    default: {
        SimResponse empty;
        empty.status = 204;
        return empty;
    }
    }
}

SimResponse picture(const SimState &state, GalleryStore &gallery, const SimRequest &request)
{
    // A missing session is a 403 on this route, where the other handlers answer with
    // notAuthenticated().
    if (!sessionUser(request, state))
        return errorResponse(403, QStringLiteral("无权访问该文件。"));
    const QByteArray *bytes = gallery.picture(request.pathParams.value(QStringLiteral("name")));
    if (!bytes)
        return errorResponse(404, QStringLiteral("Not Found"));
    SimResponse response;
    response.body = *bytes;
    // The store keeps a picture once it is drawn, so a name keeps its bytes and the client may
    // hold them for a year (365 days of 86400 seconds).
    response.withHeader("Content-Type", "image/png").withHeader("Cache-Control", "private, max-age=31536000, immutable");
    return response;
}

} // namespace

void addGalleryRoutes(RouteTable &routes, SimState &state, GalleryStore &gallery)
{
    // The handlers copy these pointers and use them on every request, so the state and the store
    // must outlive the route table.
    SimState *s = &state;
    GalleryStore *g = &gallery;
    routes.add("GET", QStringLiteral("/api/gallery/posts"), [s, g](const SimRequest &r) { return list(*s, *g, r); });
    routes.add("GET", QStringLiteral("/api/gallery/posts/{id}"),
               [s, g](const SimRequest &r) { return onePost(*s, *g, r); });
    routes.add("DELETE", QStringLiteral("/api/gallery/posts/{id}"),
               [s, g](const SimRequest &r) { return removePost(*s, *g, r); });
    // False stands for a like, true in the next route for a favourite.
    routes.add("POST", QStringLiteral("/api/gallery/posts/{id}/like"),
               [s, g](const SimRequest &r) { return toggle(*s, *g, r, false); });
    routes.add("POST", QStringLiteral("/api/gallery/posts/{id}/favorite"),
               [s, g](const SimRequest &r) { return toggle(*s, *g, r, true); });
    routes.add("POST", QStringLiteral("/api/gallery/posts/{id}/download"),
               [s, g](const SimRequest &r) { return download(*s, *g, r); });
    routes.add("GET", QStringLiteral("/api/gallery/posts/{id}/comments"),
               [s, g](const SimRequest &r) { return comments(*s, *g, r); });
    routes.add("POST", QStringLiteral("/api/gallery/posts/{id}/comments"),
               [s, g](const SimRequest &r) { return addComment(*s, *g, r); });
    // No post id is needed in the path, because the store searches the comments of all posts by
    // their own id.
    routes.add("DELETE", QStringLiteral("/api/gallery/comments/{id}"),
               [s, g](const SimRequest &r) { return removeComment(*s, *g, r); });
    routes.add("GET", QStringLiteral("/files/gallery/{name}"), [s, g](const SimRequest &r) { return picture(*s, *g, r); });
}

} // namespace kavrel::sim
