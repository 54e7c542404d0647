// The feedback endpoints: the signed-in user's own submissions ("/api/me/feedback") and the
// administrators' side ("/api/admin/feedback"): every user's submissions, replies and status
// changes, each of which tells the submitting user through the notification book.

#include "body_fields.h"
#include "feedback_book.h"
#include "notification_book.h"
#include "route_families.h"
#include "route_table.h"
#include "sim_state.h"

#include <QJsonArray>
#include <QTimer>
#include <QUrl>

#include <algorithm>

namespace kavrel::sim {

namespace {

// Used when a request names no "page_size"; page() accepts 1 to 100.
constexpr int kDefaultPageSize = 30;
const QStringList kTypes{QStringLiteral("feedback"), QStringLiteral("wish")};
// The empty text at the end is one of the choices, so a submission may send a blank category.
// kTypes and kStatuses have no such entry, and create and adminStatus refuse an empty value.
const QStringList kCategories{QStringLiteral("gallery"), QStringLiteral("generate"), QStringLiteral("edit"),
                              QStringLiteral("system"),  QStringLiteral("feature"),  QStringLiteral("account"),
                              QStringLiteral("other"),   QString()};
// Each status also needs its label in adminStatus: one added here alone would reach the user as a
// message that ends in an empty status name.
const QStringList kStatuses{QStringLiteral("collected"), QStringLiteral("accepted"), QStringLiteral("rejected"),
                            QStringLiteral("resolved"), QStringLiteral("closed")};

/// The family's shared pieces, so that a reply given later (--feedback-reply-after) goes the same way.
struct FeedbackDesk
{
    // The members are references, so a copy of the desk still works on the same objects. The route
    // handlers and the delayed reply keep such copies, so the objects must live as long as those
    // do.
    SimState &state;
    FeedbackBook &book;
    NotificationBook &notifications;
    QObject &context;
};

// Answers an unknown id and, in myDetail, another user's submission, so the two cannot be told
// apart.
SimResponse feedbackNotFound()
{
    return errorResponse(404, QStringLiteral("反馈不存在。"));
}

SimResponse forbidden()
{
    return errorResponse(403, QStringLiteral("没有权限执行此操作。"));
}

// A missing key and an empty value both come back as an empty text, which the callers take as "not
// given". Percent escapes are decoded, but a "+" stays a plus sign, because QUrlQuery does not
// read it as a space.
QString query(const SimRequest &request, const char *key)
{
    return request.query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded);
}

// The text that stood for "{id}" in the route's path, or an empty text when the route has no such
// part.
QString id(const SimRequest &request)
{
    return request.pathParams.value(QStringLiteral("id"));
}

// An administrator passes every check; any other user needs exactly this name among their
// permissions.
bool allowed(const SimUser &user, const char *permission)
{
    return user.admin || user.permissions.contains(QLatin1String(permission));
}

// Gives none for an absent date and also for one that cannot be read, so a malformed "start_at" or
// "end_at" leaves that end of the range open and does not fail the request.
std::optional<QDateTime> dateQuery(const SimRequest &request, const char *key)
{
    const QString text = query(request, key).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid())
        at = QDateTime::fromString(text, Qt::ISODate);
    if (!at.isValid())
        return std::nullopt;
    // Brings every offset to one clock: 08:00 at +08:00 becomes 00:00 UTC. A text without an
    // offset is read as local time first.
    return at.toUTC();
}

/// One page of `filter`'s records with "total" and "total_pages"; a 422 for a bad page.
SimResponse page(const FeedbackBook &book, const FeedbackFilter &filter, const SimRequest &request)
{
    // Both flags start as true because toInt, which sets them, is skipped when the value is empty
    // and the default applies.
    bool pageOk = true;
    bool sizeOk = true;
    const int number = query(request, "page").isEmpty() ? 1 : query(request, "page").toInt(&pageOk);
    const int size = query(request, "page_size").isEmpty() ? kDefaultPageSize : query(request, "page_size").toInt(&sizeOk);
    if (!pageOk || number < 1 || !sizeOk || size < 1 || size > 100)
        return errorResponse(422, QStringLiteral("page 需为正整数，page_size 需在 1 到 100 之间。"));
    const QList<QJsonObject> found = book.list(filter);
    QJsonArray items;
    // The start is widened before the multiplication, so a huge page number does not overflow int.
    // With 34 records and a size of 30, page 2 starts at index 30 and takes four; a page past the
    // end is an empty list, not an error.
    for (qsizetype i = qsizetype(number - 1) * size; i < found.size() && items.size() < size; ++i)
        items.append(found.at(i));
    // The total counts all matches, not this page's. The page count rounds up: 34 records at 30 a
    // page give (34 + 29) / 30 = 2, and no records give 0, which is raised to 1.
    const int total = int(found.size());
    return jsonResponse(QJsonObject{{QStringLiteral("items"), items},
                                    {QStringLiteral("total"), total},
                                    {QStringLiteral("page"), number},
                                    {QStringLiteral("page_size"), size},
                                    {QStringLiteral("total_pages"), std::max(1, (total + size - 1) / size)}});
}

// Leaves ownerId and the dates unset, and an empty ownerId stands for every user. A handler on the
// user's side must therefore fill it in before it passes the filter on.
FeedbackFilter filterOf(const SimRequest &request)
{
    FeedbackFilter filter;
    filter.type = query(request, "type").trimmed();
    filter.status = query(request, "status").trimmed();
    filter.keyword = query(request, "keyword").trimmed();
    return filter;
}

/// Tells the submitting user that their feedback changed.
void notifyOwner(const FeedbackDesk &desk, const QJsonObject &record, const QString &title, const QString &body)
{
    // A numeric id becomes text here, 1001 giving "1001", because toString() on a JSON number
    // would return an empty text.
    const QJsonValue id = record.value(QLatin1String("id"));
    desk.notifications.add(record.value(QLatin1String("user_id")).toString(),
                           QJsonObject{{QStringLiteral("category"), QStringLiteral("feedback")},
                                       {QStringLiteral("category_label"), QStringLiteral("反馈")},
                                       {QStringLiteral("type"), QStringLiteral("feedback_reply")},
                                       {QStringLiteral("title"), title},
                                       {QStringLiteral("body"), body},
                                       {QStringLiteral("resource_type"), QStringLiteral("feedback")},
                                       {QStringLiteral("resource_id"),
                                        id.isDouble() ? QString::number(id.toInteger()) : id.toString()}},
                           desk.state.now());
}

// Both the administrator's reply and the timer in create come through here. The book is changed
// first and the owner is told only when the record exists, so an unknown id gives none and sends
// nothing.
std::optional<QJsonObject> replyAndNotify(const FeedbackDesk &desk, const QString &feedbackId, const QString &reply)
{
    const std::optional<QJsonObject> record = desk.book.reply(feedbackId, reply, desk.state.now());
    if (record) {
        // Both places are filled in one arg call, so a "%2" typed into a title is not mistaken for
        // the reply's place.
        notifyOwner(desk, *record, QStringLiteral("管理员回复了你的反馈"),
                    QStringLiteral("「%1」：%2").arg(record->value(QLatin1String("title")).toString(), reply));
    }
    return record;
}

// --- the user's side ------------------------------------------------------------------------------

SimResponse myList(const FeedbackDesk &desk, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, desk.state);
    if (!user)
        return notAuthenticated();
    FeedbackFilter filter = filterOf(request);
    // Without the owner the list would hold every user's submissions. The date range is read only
    // in adminList.
    filter.ownerId = user->id;
    return page(desk.book, filter, request);
}

SimResponse myDetail(const FeedbackDesk &desk, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, desk.state);
    if (!user)
        return notAuthenticated();
    const std::optional<QJsonObject> record = desk.book.find(id(request));
    // Another user's submission is as good as missing.
    if (!record || record->value(QLatin1String("user_id")).toString() != user->id)
        return feedbackNotFound();
    return jsonResponse(QJsonObject{{QStringLiteral("item"), *record}});
}

SimResponse create(const FeedbackDesk &desk, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, desk.state);
    if (!user)
        return notAuthenticated();
    // All the fields are read before ok() decides, and nothing is stored while one of them is
    // refused.
    BodyFields body(request.body);
    const QString type = body.choice(QStringLiteral("type"), kTypes, QString());
    const QString category = body.choice(QStringLiteral("category"), kCategories, QString());
    const QString title = body.text(QStringLiteral("title"), requiredText(2, 80));
    const QString content = body.text(QStringLiteral("content"), requiredText(3, 1200));
    // An empty type is marked as missing only when no other error stands, since any error already
    // leads to the same refusal below.
    if (body.ok() && type.isEmpty())
        body.markMissing(QStringLiteral("type"));
    if (!body.ok())
        return body.errorResponse();
    const QJsonObject record =
        desk.book.add(*user, type, category, title.trimmed(), content.trimmed(), desk.state.now());
    if (desk.book.autoReplyAfter) {
        // The record holds its id as a number, while the book looks records up by text.
        const QString feedbackId = QString::number(record.value(QLatin1String("id")).toInteger());
        // The context is the timer's receiver, so a reply still waiting when the context is
        // destroyed is dropped. The desk is captured by copy because the call has long returned
        // when the timer fires.
        QTimer::singleShot(*desk.book.autoReplyAfter, &desk.context, [desk, feedbackId] {
            replyAndNotify(desk, feedbackId, QStringLiteral("收到你的反馈，我们已经在处理了，感谢支持！"));
        });
    }
    return jsonResponse(QJsonObject{{QStringLiteral("item"), record}});
}

// --- the administrators' side ---------------------------------------------------------------------

SimResponse adminList(const FeedbackDesk &desk, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, desk.state);
    if (!user)
        return notAuthenticated();
    if (!allowed(*user, "feedback.view"))
        return forbidden();
    // ownerId stays empty here, which makes this the list of every user's submissions.
    FeedbackFilter filter = filterOf(request);
    filter.from = dateQuery(request, "start_at");
    filter.to = dateQuery(request, "end_at");
    return page(desk.book, filter, request);
}

SimResponse adminDetail(const FeedbackDesk &desk, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, desk.state);
    if (!user)
        return notAuthenticated();
    // The permission is checked before the lookup, so a user without it gets the same 403 for
    // known and unknown ids.
    if (!allowed(*user, "feedback.view"))
        return forbidden();
    const std::optional<QJsonObject> record = desk.book.find(id(request));
    return record ? jsonResponse(QJsonObject{{QStringLiteral("item"), *record}}) : feedbackNotFound();
}

SimResponse adminReply(const FeedbackDesk &desk, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, desk.state);
    if (!user)
        return notAuthenticated();
    if (!allowed(*user, "feedback.reply"))
        return forbidden();
    BodyFields body(request.body);
    const QString reply = body.text(QStringLiteral("reply"), requiredText(1, 2000)).trimmed();
    if (!body.ok())
        return body.errorResponse();
    // The length rule was applied to the text before trimming, so the trimmed reply is tested once
    // more for being empty.
    if (reply.isEmpty())
        return errorResponse(422, QStringLiteral("回复内容不能为空。"));
    const std::optional<QJsonObject> record = replyAndNotify(desk, id(request), reply);
    return record ? jsonResponse(QJsonObject{{QStringLiteral("item"), *record}}) : feedbackNotFound();
}

SimResponse adminStatus(const FeedbackDesk &desk, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, desk.state);
    if (!user)
        return notAuthenticated();
    if (!allowed(*user, "feedback.manage"))
        return forbidden();
    BodyFields body(request.body);
    const QString status = body.choice(QStringLiteral("status"), kStatuses, QString());
    // Same step as for the type in create: an empty status must not reach the book.
    if (body.ok() && status.isEmpty())
        body.markMissing(QStringLiteral("status"));
    if (!body.ok())
        return body.errorResponse();
    const std::optional<QJsonObject> record = desk.book.setStatus(id(request), status, desk.state.now());
    if (!record)
        return feedbackNotFound();
    static const QHash<QString, QString> labels{
        {QStringLiteral("collected"), QStringLiteral("已收集")}, {QStringLiteral("accepted"), QStringLiteral("已接收")},
        {QStringLiteral("rejected"), QStringLiteral("已拒绝")},  {QStringLiteral("resolved"), QStringLiteral("已解决")},
        {QStringLiteral("closed"), QStringLiteral("已关闭")}};
    // Comes after the book has taken the change, so a refused status or an unknown id tells the
    // user nothing.
    notifyOwner(desk, *record, QStringLiteral("反馈处理进度更新"),
                QStringLiteral("「%1」的状态已更新为%2").arg(record->value(QLatin1String("title")).toString(),
                                                             labels.value(status)));
    return jsonResponse(QJsonObject{{QStringLiteral("item"), *record}});
}

} // namespace

void addFeedbackRoutes(RouteTable &routes, SimState &state, FeedbackBook &book, NotificationBook &notifications,
                       QObject &context)
{
    const FeedbackDesk desk{state, book, notifications, context};
    // Turns a plain handler function into the one-argument form the table takes, with its own copy
    // of the desk. The table is held by reference, which is enough because this lambda is used
    // only during this call.
    const auto route = [&routes, desk](const QByteArray &method, const QString &path,
                                       SimResponse (*handler)(const FeedbackDesk &, const SimRequest &)) {
        routes.add(method, path, [desk, handler](const SimRequest &request) { return handler(desk, request); });
    };
    route("GET", QStringLiteral("/api/me/feedback"), myList);
    route("POST", QStringLiteral("/api/me/feedback"), create);
    route("GET", QStringLiteral("/api/me/feedback/{id}"), myDetail);
    // The table knows nothing of permissions: a new administrators' handler has to call
    // sessionUser and allowed itself, as the ones below do.
    route("GET", QStringLiteral("/api/admin/feedback"), adminList);
    route("GET", QStringLiteral("/api/admin/feedback/{id}"), adminDetail);
    route("POST", QStringLiteral("/api/admin/feedback/{id}/reply"), adminReply);
    route("POST", QStringLiteral("/api/admin/feedback/{id}/status"), adminStatus);
}

} // namespace kavrel::sim
