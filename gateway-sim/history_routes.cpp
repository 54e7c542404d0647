// The history endpoints: the user's own results page by page, their deletion and retry, share
// links, the pictures of history records, and publishing records to the gallery.

#include "body_fields.h"
#include "history_store.h"
#include "image_jobs.h"
#include "route_families.h"
#include "route_table.h"
#include "sim_state.h"

#include <QJsonArray>
#include <QUrl>

namespace kavrel::sim {

namespace {

// Applies when page_size is missing or unusable, see positiveInt.
constexpr int kDefaultPageSize = 10;
// Caps an explicit page_size: a client asking for 500 gets 100, and the answer's page_size says
// 100.
constexpr int kMaxPageSize = 100;

// A missing, non-numeric, zero, negative or overflowing value gives the fallback, so page=0 and
// page=-3 both mean page 1.
int positiveInt(const QUrlQuery &query, const QString &key, int fallback)
{
    bool ok = false;
    const int value = query.queryItemValue(key, QUrl::FullyDecoded).toInt(&ok);
    return ok && value > 0 ? value : fallback;
}

// Every answer of the family carries the user's retention as it stands after the call.
QJsonObject withRetention(QJsonObject body, const SimState &state, const QString &userId)
{
    // Looked up again by id, so the summary shows the numbers the store has just recounted. An
    // unknown id leaves the body as it was.
    if (const SimUser *user = state.user(userId))
        body.insert(QStringLiteral("history_retention_quota_summary"), allowanceSummary(user->retention));
    return body;
}

// A missing record and a record of another user get the same answer, since HistoryStore::find
// returns null for both.
SimResponse notFound()
{
    return errorResponse(404, QStringLiteral("图片记录不存在。"));
}

// Filters the whole history first and cuts the page out afterwards, so total counts every match
// and not just the items sent.
SimResponse list(const SimState &state, const HistoryStore &history, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const QUrlQuery &q = request.query;
    // Clients of different ages send the search text under one of three names.
    QString search;
    // The first name with a non-blank value wins. When all are blank, the store trims the text to
    // nothing and does not filter by it.
    for (const char *key : {"keyword", "q", "query"}) {
        search = q.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
        if (!search.trimmed().isEmpty())
            break;
    }
    const int page = positiveInt(q, QStringLiteral("page"), 1);
    const int pageSize = std::min(positiveInt(q, QStringLiteral("page_size"), kDefaultPageSize), kMaxPageSize);
    const QList<const HistoryRecord *> found =
        history.list(user->id, search, q.queryItemValue(QStringLiteral("action"), QUrl::FullyDecoded),
                     q.queryItemValue(QStringLiteral("status"), QUrl::FullyDecoded));
    QJsonArray items;
    // Page 3 of size 10 starts at index 20. Widening before the multiplication keeps a huge page
    // number from overflowing int on 64-bit builds; a page past the end gives an empty list, not
    // an error.
    for (qsizetype i = qsizetype(page - 1) * pageSize; i < found.size() && items.size() < pageSize; ++i)
        items.append(history.json(*found.at(i)));
    const int total = int(found.size());
    // The page count rounds up and is at least 1: 21 records at 10 per page give (21 + 9) / 10 =
    // 3, and an empty result still has one page.
    return jsonResponse(withRetention({{QStringLiteral("items"), items},
                                       {QStringLiteral("total"), total},
                                       {QStringLiteral("total_pages"), std::max(1, (total + pageSize - 1) / pageSize)},
                                       {QStringLiteral("page"), page},
                                       {QStringLiteral("page_size"), pageSize}},
                                      state, user->id));
}

// The store also drops the record's gallery post and picture and recounts the retention, which is
// why the summary is added after the removal.
SimResponse remove(const SimState &state, HistoryStore &history, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    if (!history.remove(user->id, request.pathParams.value(QStringLiteral("id"))))
        return notFound();
    return jsonResponse(withRetention({{QStringLiteral("ok"), true}}, state, user->id));
}

// Turns a failed record into a successful one in place; id and creation time stay, so it keeps its
// position in the list. Everything that can refuse comes before the first change, so a refused
// retry leaves both quota and record untouched.
SimResponse retry(SimState &state, HistoryStore &history, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    HistoryRecord *record = history.find(user->id, request.pathParams.value(QStringLiteral("id")));
    if (!record)
        return notFound();
    // A retry that worked sets the status to success, so repeating the call ends here and is not
    // charged twice.
    if (record->status != QLatin1String("failed") || record->action != QLatin1String("generate"))
        return errorResponse(400, QStringLiteral("只有失败的生图记录可以重新生成。"));
    const int cost = record->imageMode == QLatin1String("vip") ? kVipQuotaPerImage : kGeneralQuotaPerImage;
    SimUser *owner = state.userForUpdate(user->id);
    Allowance &quota = owner->quota.generate;
    // Compares what is left with the cost: with 10 in total and 8 used, a cost of 3 would be
    // refused. Unlimited users skip the check, but their use is still counted below.
    if (!quota.unlimited && quota.total - quota.used < cost)
        return errorResponse(403, QStringLiteral("生图额度不足（quota exhausted）。"));
    // Uses the same inputs as HistoryStore::picture, prompt or else id, so a later redraw follows
    // the same recipe.
    const QByteArray bytes = drawImage(record->prompt.isEmpty() ? record->id : record->prompt, record->look);
    if (bytes.isEmpty())
        return errorResponse(500, QStringLiteral("图片编码失败（%1）。").arg(record->look.format));
    quota.used += cost;
    record->status = QStringLiteral("success");
    record->errorMessage.clear();
    // HistoryStore::picture finds a record by its file name, so the name has to be on the record
    // before the URL in the answer can work.
    record->fileName = QStringLiteral("retry-%1.%2").arg(record->id, record->look.format);
    record->durationMs = 4200;
    history.storePicture(record->fileName, bytes);
    // The record was edited through a pointer, which the store cannot notice; its own changing
    // methods set the flag themselves.
    history.markChanged();
    QJsonObject body{{QStringLiteral("history_item"), history.json(*record)},
                     {QStringLiteral("quota_summary"), allowanceSummary(owner->quota)},
                     {QStringLiteral("errors"), QJsonArray{}}};
    // The variants only reshape the answer. By now the quota is charged and the record changed,
    // whichever one is set.
    switch (history.answerVariant) {
    case HistoryAnswerVariant::RetryWithoutQuotaSummary:
        body.remove(QStringLiteral("quota_summary"));
        break;
    case HistoryAnswerVariant::RetryWithTwoErrors:
        body.insert(QStringLiteral("errors"), QJsonArray{QStringLiteral("上游超时。"), QStringLiteral("上游超时。")});
        break;
    case HistoryAnswerVariant::RetryWithoutHistoryItem:
        body.remove(QStringLiteral("history_item"));
        break;
    default:
        break;
    }
    return jsonResponse(withRetention(body, state, user->id));
}

// Finds the record by history_id, or by picture URL when the id is blank. Each successful call
// stores a new token, even for a record shared before.
SimResponse shareLink(const SimState &state, HistoryStore &history, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    BodyFields fields(request.body);
    const QString id = fields.text(QStringLiteral("history_id")).trimmed();
    const QString url = fields.text(QStringLiteral("url")).trimmed();
    const HistoryRecord *record = nullptr;
    if (!id.isEmpty()) {
        record = history.find(user->id, id);
    } else if (!url.isEmpty()) {
        // Only the paths are compared, so the host the client saw does not matter. A URL without a
        // path matches records that have no picture; the file name check below turns those away.
        for (const HistoryRecord *candidate : history.list(user->id, {}, {}, {})) {
            if (QUrl(url).path() == QUrl(history.json(*candidate).value(QStringLiteral("url")).toString()).path())
                record = candidate;
        }
    }
    if (!record || record->fileName.isEmpty())
        return notFound();
    // The link names the gateway as the client reached it, so that it opens from anywhere that can.
    const QString link = QStringLiteral("http://") + QString::fromLatin1(request.header("Host")) +
                         QStringLiteral("/s/") + history.share(*record);
    // The token is already stored here, so ShareWithoutLink hides a link that exists. The
    // retention summary is still added to the emptied body.
    QJsonObject body{{QStringLiteral("share_url"), link}, {QStringLiteral("url"), link}};
    if (history.answerVariant == HistoryAnswerVariant::ShareWithoutLink)
        body = {};
    else if (history.answerVariant == HistoryAnswerVariant::ShareOnlyUrl)
        body.remove(QStringLiteral("share_url"));
    return jsonResponse(withRetention(body, state, user->id));
}

// Null stands for both an unknown and a refused picture, so the two look alike to the client. The
// caller chooses the cache policy, because shared and private pictures differ in it.
SimResponse pictureAnswer(const QByteArray *bytes, const QByteArray &cacheControl)
{
    if (!bytes)
        return errorResponse(404, QStringLiteral("Not Found"));
    SimResponse response;
    response.body = *bytes;
    response.withHeader("Content-Type", "image/png")
        .withHeader("Cache-Control", cacheControl)
        .withHeader("X-Content-Type-Options", "nosniff");
    return response;
}

SimResponse sharedPicture(HistoryStore &history, const SimRequest &request)
{
    // Anyone holding the link may see the picture, signed in or not.
    const QString file = history.sharedFile(request.pathParams.value(QStringLiteral("token")));
    // Passing true for shared skips the ownership check, which is why no user id is needed. Any
    // cache may keep the picture for 3600 seconds, one hour.
    return pictureAnswer(file.isEmpty() ? nullptr : history.picture(file, {}, true), "public, max-age=3600");
}

// Without a session this answers 403, unlike the API calls, which use notAuthenticated. Whether a
// signed-in user may read the file is decided in HistoryStore::picture.
SimResponse recordPicture(const SimState &state, HistoryStore &history, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return errorResponse(403, QStringLiteral("无权访问该文件。"));
    // Only the user's own cache may keep the picture, for 365 days and without asking again.
    return pictureAnswer(history.picture(request.pathParams.value(QStringLiteral("name")), user->id, false),
                         "private, max-age=31536000, immutable");
}

// HistoryStore::publish checks nothing itself. The checks here make sure that a record has a
// picture and gets no second post.
SimResponse publish(const SimState &state, HistoryStore &history, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    HistoryRecord *record = history.find(user->id, request.pathParams.value(QStringLiteral("id")));
    if (!record)
        return notFound();
    if (record->fileName.isEmpty())
        return errorResponse(400, QStringLiteral("失败记录不能发布到画廊。"));
    if (!record->galleryPostId.isEmpty())
        return errorResponse(409, QStringLiteral("这张图片已经发布到画廊。"));
    // The reference points into the store's post list and holds only until that list changes, so
    // it is used at once.
    const GalleryPost &post = history.publish(*record);
    return jsonResponse(withRetention({{QStringLiteral("id"), post.id}, {QStringLiteral("history_id"), record->id}},
                                      state, user->id));
}

// Takes the post away but keeps the record, which then counts against the retention again. False
// from the store covers an unknown record, another user's record and one that is not published.
SimResponse withdraw(const SimState &state, HistoryStore &history, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const QString id = request.pathParams.value(QStringLiteral("id"));
    if (!history.withdrawByHistory(user->id, id))
        return errorResponse(404, QStringLiteral("画廊作品不存在。"));
    return jsonResponse(withRetention({{QStringLiteral("ok"), true}}, state, user->id));
}

} // namespace

// The handlers keep plain pointers to the state and the store, so both must outlive the route
// table.
void addHistoryRoutes(RouteTable &routes, SimState &state, HistoryStore &history)
{
    SimState *s = &state;
    HistoryStore *h = &history;
    routes.add("GET", QStringLiteral("/api/images/history"), [s, h](const SimRequest &r) { return list(*s, *h, r); });
    routes.add("DELETE", QStringLiteral("/api/images/history/{id}"),
               [s, h](const SimRequest &r) { return remove(*s, *h, r); });
    routes.add("POST", QStringLiteral("/api/images/history/{id}/retry"),
               [s, h](const SimRequest &r) { return retry(*s, *h, r); });
    routes.add("POST", QStringLiteral("/api/images/share-links"),
               [s, h](const SimRequest &r) { return shareLink(*s, *h, r); });
    // The only handler here without the state, as it looks up no session.
    routes.add("GET", QStringLiteral("/s/{token}"), [h](const SimRequest &r) { return sharedPicture(*h, r); });
    routes.add("GET", QStringLiteral("/files/history/{name}"),
               [s, h](const SimRequest &r) { return recordPicture(*s, *h, r); });
    routes.add("POST", QStringLiteral("/api/gallery/posts/history/{id}"),
               [s, h](const SimRequest &r) { return publish(*s, *h, r); });
    routes.add("DELETE", QStringLiteral("/api/gallery/posts/history/{id}"),
               [s, h](const SimRequest &r) { return withdraw(*s, *h, r); });
}

} // namespace kavrel::sim
