// The signed-in user's inbox: the notifications newest first with their categories and counts,
// filtered by category and read state, and marking one or all of them read. The demo account
// starts with a seeded inbox that holds every kind of notification the client shows.

#include "image_jobs.h"
#include "notification_book.h"
#include "route_families.h"
#include "route_table.h"
#include "sim_state.h"

#include <QJsonArray>
#include <QUrl>

namespace kavrel::sim {

namespace {

constexpr int kDefaultLimit = 80;
// A larger limit is lowered to this without an error.
constexpr int kMaxLimit = 200;

struct CategoryName
{
    const char *key;
    const char *label;
};

// The categories in the order the inbox lists them.
constexpr CategoryName kCategories[] = {{"comment", "评论"},  {"like", "点赞"},    {"favorite", "收藏"},
                                        {"feedback", "反馈"}, {"welfare", "福利"}, {"system", "系统"}};

// Reads a value as text: the number 3 becomes "3", while a missing key or any other type that is
// no string gives an empty string.
QString text(const QJsonObject &object, const char *key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

// Anything but a true boolean, a missing key included, is unread. NotificationBook::markAllRead()
// counts by the same rule, so its result agrees with the unread counts here.
bool isRead(const QJsonObject &notification)
{
    return notification.value(QLatin1String("is_read")).toBool();
}

// A key outside the table is its own label, so a category added by another family still has
// something to show.
QString labelOf(const QString &key)
{
    for (const CategoryName &category : kCategories) {
        if (key == QLatin1String(category.key))
            return QString::fromUtf8(category.label);
    }
    return key;
}

// The user's categories with their counts: the known ones in their order, then any other key a
// family used, in the order of first appearance; categories without notifications are left out.
QJsonArray categoriesOf(const QList<QJsonObject> &notifications)
{
    QStringList keys;
    for (const CategoryName &category : kCategories)
        keys << QString::fromUtf8(category.key);
    for (const QJsonObject &notification : notifications) {
        if (const QString key = text(notification, "category"); !key.isEmpty() && !keys.contains(key))
            keys << key;
    }
    QJsonArray categories;
    for (const QString &key : std::as_const(keys)) {
        int count = 0;
        int unread = 0;
        QString label = labelOf(key);
        // Goes over the whole inbox once per key. A notification with an empty category matches no
        // key, so it is in no category's count although list() still has it in its totals.
        for (const QJsonObject &notification : notifications) {
            if (text(notification, "category") != key)
                continue;
            ++count;
            unread += isRead(notification) ? 0 : 1;
            // A label carried by a notification replaces the table's. The list runs newest first
            // and later ones overwrite, so the oldest labelled notification decides.
            if (const QString own = text(notification, "category_label"); !own.isEmpty())
                label = own;
        }
        if (count > 0)
            categories.append(QJsonObject{{QStringLiteral("key"), key},
                                          {QStringLiteral("label"), label},
                                          {QStringLiteral("count"), count},
                                          {QStringLiteral("unread_count"), unread}});
    }
    return categories;
}

// Checks the session and the query first, then fills the page and all the counts in a single pass
// over the inbox. Bad values for the limit or the read state give 422, while an unknown category
// just matches nothing.
SimResponse list(const SimState &state, const NotificationBook &book, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    // A missing parameter and a blank one both come out empty, which the checks below take as "not
    // given".
    const auto query = [&request](const char *key) {
        return request.query.queryItemValue(QLatin1String(key), QUrl::FullyDecoded).trimmed();
    };
    int limit = kDefaultLimit;
    if (const QString given = query("limit"); !given.isEmpty()) {
        bool ok = false;
        limit = given.toInt(&ok);
        // "0", "-3" and "abc" are refused here; "500" passes and becomes 200 below.
        if (!ok || limit < 1)
            return errorResponse(422, QStringLiteral("limit 需为正整数。"));
        limit = std::min(limit, kMaxLimit);
    }
    const QString readState = query("read_state");
    if (!readState.isEmpty() && readState != QLatin1String("all") && readState != QLatin1String("unread") &&
        readState != QLatin1String("read"))
        return errorResponse(422, QStringLiteral("read_state 只能是 all、unread 或 read。"));
    const QString category = query("category");

    const QList<QJsonObject> notifications = book.of(user->id);
    QJsonArray items;
    int unreadTotal = 0;
    int matching = 0;
    for (const QJsonObject &notification : notifications) {
        // Counted before the filters, so the unread total covers the whole inbox whatever category
        // or read state was asked for.
        unreadTotal += isRead(notification) ? 0 : 1;
        if (!category.isEmpty() && category != QLatin1String("all") && text(notification, "category") != category)
            continue;
        // Only "unread" and "read" drop anything; an empty state and "all" pass both tests.
        if ((readState == QLatin1String("unread") && isRead(notification)) ||
            (readState == QLatin1String("read") && !isRead(notification)))
            continue;
        // Counts on after the page is full, so the total tells how many match, not how many are
        // returned. On the freshly seeded demo inbox, category "comment" with limit 5 gives 5
        // items and a total of 7; adding read_state "unread" gives 4 and 4.
        ++matching;
        if (items.size() < limit)
            items.append(notification);
    }
    // The categories are made from the unfiltered list, so their counts stay the same while the
    // filters change.
    return jsonResponse(QJsonObject{{QStringLiteral("items"), items},
                                    {QStringLiteral("categories"), categoriesOf(notifications)},
                                    {QStringLiteral("unread_count"), unreadTotal},
                                    {QStringLiteral("total"), matching}});
}

// The lookup is confined to the session user's own list, which is what keeps one user from marking
// another's notifications. Marking one that is already read succeeds again.
SimResponse markRead(const SimState &state, NotificationBook &book, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    // Another user's notification is as unknown as one that never was.
    const QString id = request.pathParams.value(QStringLiteral("id"));
    if (!book.markRead(user->id, id))
        return errorResponse(404, QStringLiteral("通知不存在。"));
    return okResponse({{QStringLiteral("id"), id}});
}

// Answers with the number that changed, so a repeated call with nothing new in between reports 0.
SimResponse markAllRead(const SimState &state, NotificationBook &book, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    return okResponse({{QStringLiteral("marked"), book.markAllRead(user->id)}});
}

// --- the demo's inbox ---------------------------------------------------------------------------

struct Seed
{
    const char *category;
    const char *type;
    const char *title;
    const char *body;
    // The optional strings default to "" and not to null, because seeding reads their first
    // character to see whether they are set.
    const char *actor = "";
    const char *avatarFile = ""; ///< a seeded author's avatar in the gallery's pictures
    const char *resourceType = "";
    const char *resourceId = "";
    int generateBonus = -1; ///< -1: no key at all
    int editBonus = -1;
};

// Newest first; the first half unread. The gallery targets are posts the demo published from its
// history ("p-1" to "p-3"), since the notifications speak of "your work"; "g-404" names a post that
// was deleted since.
const Seed kDemoInbox[] = {
    {"comment", "gallery_comment", "新评论", "好看", "路过的画师", "", "gallery_post", "p-1"},
    {"welfare", "welfare_grant", "福利到账", "管理员为全员发放了生图和改图额度，祝创作愉快。", "", "", "", "", 20, 5},
    {"feedback", "feedback_reply", "你的反馈有了回复", "下载按钮无响应的问题已经修复，更新到最新版本即可，感谢反馈！",
     "管理员", "", "feedback", "fb-1"},
    {"like", "gallery_like", "收到点赞", "", "Ann", "avatar-1.png", "gallery_post", "p-2"},
    {"comment", "gallery_comment", "新评论", "有人评论了你的作品：色彩很干净，构图也舒服。", "", "", "gallery_post", "p-3"},
    {"welfare", "welfare_grant", "每周福利", "获得生图额度 +20", "", "", "", "", 0, 0},
    {"favorite", "gallery_favorite", "作品被收藏", "", "林小雨", "", "gallery_post", "p-1"},
    {"comment", "gallery_comment_reply", "新回复", "@演示用户 谢谢你的建议，下次试试冷色调。", "Moss", "avatar-3.png",
     "gallery_post", "p-2"},
    {"system", "announcement", "系统公告：周末线路维护", "本周六 02:00–04:00 维护图片线路，期间生图可能需要排队。"},
    {"comment", "gallery_comment", "新评论", "这张图去哪儿了？", "白鹭", "avatar-6.png", "gallery_post", "g-404"},
    {"feedback", "feedback_status", "反馈状态更新", "你提交的反馈「希望增加竖版尺寸」已进入处理中。", "", "", "feedback",
     "fb-2"},
    {"like", "gallery_like", "收到点赞", "", "K.Wu", "", "gallery_post", "p-3"},
    {"welfare", "welfare_grant", "福利到账", "签到七天奖励：改图额度　+10", "", "", "", "", 0, 0},
    // read from here on
    {"comment", "gallery_comment", "新评论", "光影处理得真好，求同款提示词。", "青柠", "", "gallery_post", "p-1"},
    {"like", "gallery_like", "收到点赞", "", "Moss", "avatar-3.png", "gallery_post", "p-1"},
    {"favorite", "gallery_favorite", "作品被收藏", "", "Ann", "avatar-1.png", "gallery_post", "p-3"},
    {"feedback", "feedback_reply", "你的反馈有了回复", "新的水墨主题已经在计划中，敬请期待。", "管理员", "", "feedback",
     "fb-3"},
    {"system", "announcement", "系统公告：新主题上线", "「霜林」主题已上线，可在「我的 → 主题风格」中切换。"},
    {"welfare", "welfare_grant", "新人福利", "欢迎加入，已为你发放新人额度。", "", "", "", "", 10, 3},
    {"comment", "gallery_comment_reply", "新回复", "@演示用户 同意，这个角度很妙。", "白鹭", "avatar-6.png",
     "gallery_post", "p-3"},
    {"like", "gallery_like", "收到点赞", "", "林小雨", "", "gallery_post", "p-2"},
    {"like", "gallery_like", "收到点赞", "", "青柠", "", "gallery_post", "p-3"},
    {"favorite", "gallery_favorite", "作品被收藏", "", "K.Wu", "", "gallery_post", "p-2"},
    {"feedback", "feedback_status", "反馈状态更新", "你提交的反馈「历史记录加载慢」已处理完成。", "", "", "feedback", "fb-4"},
    {"system", "announcement", "系统公告：积分规则调整", "每日签到积分调整为 5 分，连续签到另有奖励。"},
    {"comment", "gallery_comment", "新评论", "第一眼就喜欢上了。", "Ann", "avatar-1.png", "gallery_post", "p-2"},
};
// Index of the first read seed, and so the number of unread ones: 13 of the 26. Keep it in step
// with the "read from here on" mark when adding or moving entries.
constexpr int kUnreadSeeds = 13;

} // namespace

// Turns the table into the demo user's notifications, and does nothing when there is no such user.
// The seeds carry no ids, so add() gives each a new one and a second call would add the whole
// inbox again.
void seedDemoNotifications(NotificationBook &book, const SimState &state)
{
    const SimUser *demo = state.userByUsername(QStringLiteral("demo"));
    if (!demo)
        return;
    // Taken once, so that the distances between the seeds are exact.
    const QDateTime now = state.now();
    const int count = int(std::size(kDemoInbox));
    // Oldest first: every one goes on top of the ones before.
    for (int i = count - 1; i >= 0; --i) {
        const Seed &seed = kDemoInbox[i];
        const QString category = QString::fromUtf8(seed.category);
        // "is_read" is set here because add() would otherwise make every seed unread; "id" and
        // "created_at" are left for add() to fill. Seed 0 is dated 1200 seconds before now, seed 1
        // 6600 seconds, and seed 25 136,200 seconds, nearly 38 hours.
        QJsonObject notification{{QStringLiteral("category"), category},
                                 {QStringLiteral("category_label"), labelOf(category)},
                                 {QStringLiteral("type"), QString::fromUtf8(seed.type)},
                                 {QStringLiteral("title"), QString::fromUtf8(seed.title)},
                                 {QStringLiteral("body"), QString::fromUtf8(seed.body)},
                                 {QStringLiteral("is_read"), i >= kUnreadSeeds}};
        if (*seed.actor)
            notification.insert(QStringLiteral("actor_display_name"), QString::fromUtf8(seed.actor));
        if (*seed.avatarFile)
            notification.insert(QStringLiteral("actor_avatar_url"), QLatin1String(kMediaHost) +
                                                                        QStringLiteral("/files/gallery/") +
                                                                        QLatin1String(seed.avatarFile));
        // Type and id go in together or not at all; the announcements have neither.
        if (*seed.resourceType) {
            notification.insert(QStringLiteral("resource_type"), QString::fromUtf8(seed.resourceType));
            notification.insert(QStringLiteral("resource_id"), QString::fromUtf8(seed.resourceId));
        }
        // A bonus of 0 still writes its key, unlike the default of -1. The weekly welfare seed
        // thus carries both keys with 0, the first welfare seed carries 20 and 5, and a comment
        // has neither key.
        if (seed.generateBonus >= 0)
            notification.insert(QStringLiteral("generate_bonus"), seed.generateBonus);
        if (seed.editBonus >= 0)
            notification.insert(QStringLiteral("edit_bonus"), seed.editBonus);
        // A few hours apart, the newest twenty minutes ago.
        book.add(demo->id, notification, now.addSecs(-1200 - 5400LL * i));
    }
}

// The handlers keep plain pointers to the state and the book, so both must outlive the routes. The
// state is only read here, while the two POST handlers change the book.
void addNotificationRoutes(RouteTable &routes, SimState &state, NotificationBook &book)
{
    SimState *s = &state;
    NotificationBook *b = &book;
    routes.add("GET", QStringLiteral("/api/me/notifications"), [s, b](const SimRequest &r) { return list(*s, *b, r); });
    routes.add("POST", QStringLiteral("/api/me/notifications/read-all"),
               [s, b](const SimRequest &r) { return markAllRead(*s, *b, r); });
    routes.add("POST", QStringLiteral("/api/me/notifications/{id}/read"),
               [s, b](const SimRequest &r) { return markRead(*s, *b, r); });
}

} // namespace kavrel::sim
