/*
 * Keeps submissions in memory as JSON records in the order they were added. add() appends a record
 * with the next id, and seed() uses it for the demo entries before editing each one in place.
 * reply() and setStatus() locate a record through recordFor() and change the stored one. list(),
 * find() and the changing methods hand out copies, so editing a returned record does not alter the
 * book.
 */
#include "feedback_book.h"

#include "sim_state.h"

#include <QJsonValue>

#include <algorithm>
#include <array>

namespace kavrel::sim {

namespace {

// A number such as 7 becomes "7", which lets the numeric ids that add() stores be compared with
// ids given as text. An absent or null field gives an empty text.
QString text(const QJsonObject &record, const char *key)
{
    const QJsonValue value = record.value(QLatin1String(key));
    return value.isDouble() ? QString::number(value.toInteger()) : value.toString();
}

// Written in UTC and whole seconds; any milliseconds are dropped, so a time read back can be
// slightly earlier than the one passed in.
QString stamp(const QDateTime &at)
{
    return at.toUTC().toString(Qt::ISODate);
}

// Seed texts: a title and its content, for problems and for wishes.
struct SeedText
{
    const char *title;
    const char *content;
};

// seed() takes the index modulo the table size, so submission 12 would start again with the first
// text.
constexpr std::array<SeedText, 12> kSeedTexts{{
    {"画廊加载偶尔很慢", "晚上打开画廊时，第一页要等五六秒才出来，图片也是一张一张慢慢出现。"},
    {"希望增加竖版 9:16 尺寸", "做手机壁纸时经常需要竖版，目前只能先生成方图再裁剪。"},
    {"改图后细节丢失", "上传的照片改图后，人物的头发细节明显变糊，希望能保留更多原图细节。"},
    {"想要更多主题配色", "现在的主题都很好看，希望再加一套偏暖色的浅色主题。"},
    {"签到奖励没有到账", "今天签到显示成功，但生图额度没有增加，刷新后还是原来的数字。"},
    {"希望支持批量下载", "历史记录里想一次选多张图片下载，现在只能一张一张保存。"},
    {"提示词建议很有用", "提示词助手给的三个候选都很贴切，希望能再多给几个风格选择。"},
    {"账号绑定邮箱收不到验证码", "绑定 QQ 邮箱时点了发送，十分钟都没有收到验证码，垃圾箱里也没有。"},
    {"希望加入新的绘画模型", "想试试更擅长水彩和国风插画的模型，现在的风格偏写实。"},
    {"历史记录搜索不到中文", "用中文关键词搜索历史记录时，有时候明明有结果却显示为空。"},
    {"生图失败但扣了额度", "生成时提示网关超时，但额度少了一次，图片记录里也没有结果。"},
    {"希望画廊能按标签筛选", "画廊作品越来越多，希望可以按风格标签筛选，比如风景、人物、动漫。"},
}};

// Paired by position with the `answered` list in seed(): its third entry takes the third reply. A
// longer list there needs more replies here, because at() throws past the end.
constexpr std::array<const char *, 8> kReplies{
    "已经定位到原因，下个版本会修复，感谢反馈！",
    "这个需求已加入排期，预计两周内上线。",
    "额度已手动补发，请刷新后查看。",
    "感谢建议，我们会在新主题里考虑暖色方案。",
    "已调整图片加载策略，现在应该快很多了。",
    "该问题与邮箱服务商有关，建议稍后重试或更换邮箱。",
    "暂不计划支持，但会持续关注大家的需求。",
    "新模型正在测试中，上线后会发公告通知。",
};

} // namespace

// Does nothing without the "demo" user, so that account has to exist first. A second call would
// append the whole set again.
void FeedbackBook::seed(const SimState &state)
{
    const SimUser *demo = state.userByUsername(QStringLiteral("demo"));
    if (!demo)
        return;
    const QStringList types{QStringLiteral("feedback"), QStringLiteral("wish")};
    // Every category key and one submission without a category.
    const QStringList categories{QStringLiteral("gallery"), QStringLiteral("generate"), QStringLiteral("edit"),
                                 QStringLiteral("system"),  QStringLiteral("feature"),  QStringLiteral("account"),
                                 QStringLiteral("other"),   QString()};
    const QStringList statuses{QStringLiteral("collected"), QStringLiteral("accepted"), QStringLiteral("rejected"),
                               QStringLiteral("resolved"), QStringLiteral("closed")};
    // Which seeds carry an answer: eight in "admin_reply", one only in the older "reply".
    constexpr std::array<int, 8> answered{1, 3, 8, 12, 17, 21, 26, 33};
    // Has to stay out of `answered`, whose branch is tested first and would win.
    constexpr int replyOnly = 6;
    const QDateTime now = state.now();
    for (int i = 0; i < demoSubmissions; ++i) {
        // Oldest first, one every nineteen hours, the newest an hour ago.
        const QDateTime created = now.addSecs(-qint64(demoSubmissions - i) * 19 * 3600 + 18 * 3600);
        const SeedText &seed = kSeedTexts.at(std::size_t(i) % kSeedTexts.size());
        // Indexes 2, 5, 8 and so on become wishes, the rest feedback. Categories repeat after 8
        // entries and statuses after 5, so the same pair returns only after 40.
        QJsonObject record = add(*demo, types.at(i % 3 == 2 ? 1 : 0), categories.at(i % categories.size()),
                                 QString::fromUtf8(seed.title), QString::fromUtf8(seed.content), created);
        // add() returns a copy, so the edits go to the record it has just appended. The reference
        // is not used beyond this pass, as the next append may move the records.
        QJsonObject &stored = m_records.last();
        stored.insert(QStringLiteral("status"), statuses.at(i % statuses.size()));
        // The position of the match, not `i` itself, selects the reply: i = 8 is third in the list
        // and takes reply 2, counted from 0.
        const auto *answer = std::find(answered.begin(), answered.end(), i);
        if (answer != answered.end()) {
            stored.insert(QStringLiteral("admin_reply"),
                          QString::fromUtf8(kReplies.at(std::size_t(answer - answered.begin()))));
            stored.insert(QStringLiteral("updated_at"), stamp(created.addSecs(5 * 3600)));
        } else if (i == replyOnly) {
            // "admin_reply" stays null in this record, so a reader has to look at "reply" to find
            // the answer.
            stored.insert(QStringLiteral("reply"), QStringLiteral("收到，我们会跟进处理。"));
            stored.insert(QStringLiteral("updated_at"), stamp(created.addSecs(3 * 3600)));
        }
    }
}

// A record has to pass every filter that is set; an empty text or an unset date restricts nothing.
QList<QJsonObject> FeedbackBook::list(const FeedbackFilter &filter) const
{
    QList<QJsonObject> found;
    // Walked backwards, so the latest addition comes first. The order follows insertion and not
    // "created_at", which is why seed() adds its oldest entry first.
    for (auto it = m_records.crbegin(); it != m_records.crend(); ++it) {
        const QJsonObject &record = *it;
        if (!filter.ownerId.isEmpty() && text(record, "user_id") != filter.ownerId)
            continue;
        if (!filter.type.isEmpty() && text(record, "type") != filter.type)
            continue;
        if (!filter.status.isEmpty() && text(record, "status") != filter.status)
            continue;
        const QDateTime created = QDateTime::fromString(text(record, "created_at"), Qt::ISODate);
        // Both ends are inclusive: a record created exactly at `from` or `to` is kept.
        if ((filter.from && created < *filter.from) || (filter.to && created > *filter.to))
            continue;
        if (!filter.keyword.isEmpty()) {
            QStringList fields{text(record, "title"), text(record, "content")};
            // With an owner set, all records that get here belong to one user, and a keyword found
            // in that user's name would match every one of them. Names are therefore searched only
            // across all users.
            if (filter.ownerId.isEmpty())
                fields << text(record, "username") << text(record, "user_display_name");
            const bool matches = std::any_of(fields.cbegin(), fields.cend(), [&filter](const QString &field) {
                return field.contains(filter.keyword, Qt::CaseInsensitive);
            });
            if (!matches)
                continue;
        }
        found.append(record);
    }
    return found;
}

std::optional<QJsonObject> FeedbackBook::find(const QString &id) const
{
    for (const QJsonObject &record : m_records) {
        if (text(record, "id") == id)
            return record;
    }
    return std::nullopt;
}

// The pointer leads into m_records, so a change through it is a change to the book. Use it before
// anything is appended, which may move the records. Null means that no record has this id.
QJsonObject *FeedbackBook::recordFor(const QString &id)
{
    for (QJsonObject &record : m_records) {
        if (text(record, "id") == id)
            return &record;
    }
    return nullptr;
}

QJsonObject FeedbackBook::add(const SimUser &user, const QString &type, const QString &category,
                              const QString &title, const QString &content, const QDateTime &at)
{
    // Every submission starts as "collected" with a null answer and equal creation and update
    // times. The id counter advances with each call, so ids follow the order of insertion.
    const QJsonObject record{{QStringLiteral("id"), m_nextId++},
                             {QStringLiteral("user_id"), user.id},
                             {QStringLiteral("username"), user.username},
                             {QStringLiteral("user_display_name"), user.displayName},
                             {QStringLiteral("type"), type},
                             {QStringLiteral("category"), category},
                             {QStringLiteral("title"), title},
                             {QStringLiteral("content"), content},
                             {QStringLiteral("status"), QStringLiteral("collected")},
                             {QStringLiteral("admin_reply"), QJsonValue::Null},
                             {QStringLiteral("created_at"), stamp(at)},
                             {QStringLiteral("updated_at"), stamp(at)}};
    m_records.append(record);
    return record;
}

std::optional<QJsonObject> FeedbackBook::reply(const QString &id, const QString &reply, const QDateTime &at)
{
    QJsonObject *record = recordFor(id);
    if (!record)
        return std::nullopt;
    // Replaces any earlier answer and leaves the status alone; a caller that wants both changed
    // also calls setStatus().
    record->insert(QStringLiteral("admin_reply"), reply);
    record->insert(QStringLiteral("updated_at"), stamp(at));
    return *record;
}

std::optional<QJsonObject> FeedbackBook::setStatus(const QString &id, const QString &status, const QDateTime &at)
{
    QJsonObject *record = recordFor(id);
    if (!record)
        return std::nullopt;
    // The text is stored as given, so the caller decides which statuses are allowed.
    record->insert(QStringLiteral("status"), status);
    record->insert(QStringLiteral("updated_at"), stamp(at));
    return *record;
}

} // namespace kavrel::sim
