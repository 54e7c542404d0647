/*
 * Maps feedback keys to Chinese labels and colours, and pulls records and fields out of JSON
 * answers whose shape varies. An answer goes through feedbackItems or feedbackItem first; the
 * field readers then take single values from the resulting record. The label functions share one
 * table lookup with a fallback, and the field readers trim what they return. Nothing is kept
 * between calls except constant key lists and one compiled pattern. Input of an unexpected shape
 * leads to an empty result, a fallback or the whole record, not to an error report.
 */
#include "feedback_utils.h"

#include "value_parsers.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace kavrel {

namespace {

// Scans the table in order and returns the first exact, case-sensitive match. Keys are compared as
// Latin-1, so they must stay ASCII; labels are decoded as UTF-8 because they hold Chinese text.
QString labelOf(const QString &key, std::initializer_list<std::pair<const char *, const char *>> table,
                const char *otherwise)
{
    for (const auto &[k, label] : table) {
        if (key == QLatin1String(k))
            return QString::fromUtf8(label);
    }
    return QString::fromUtf8(otherwise);
}

// Text of a scalar; objects and lists have none here.
QString scalarText(const QJsonValue &value)
{
    // Structured values count as empty, so firstText moves on to its next key instead of stopping
    // at one.
    if (value.isObject() || value.isArray())
        return {};
    return textOr(value).trimmed();
}

QString firstText(const QJsonObject &record, const QStringList &keys)
{
    // The order of the keys is their priority, and a blank value does not end the search: for keys
    // a, b the record {"a": "  ", "b": "x"} gives "x".
    for (const QString &key : keys) {
        if (QString text = scalarText(record.value(key)); !text.isEmpty())
            return text;
    }
    return {};
}

} // namespace

const QStringList &feedbackTypes()
{
    // Built on the first call and shared afterwards, so the returned reference stays valid after
    // the call and callers need no copy.
    static const QStringList types{QStringLiteral("feedback"), QStringLiteral("wish")};
    return types;
}

const QStringList &feedbackCategories()
{
    static const QStringList categories{QStringLiteral("gallery"), QStringLiteral("generate"),
                                        QStringLiteral("edit"),    QStringLiteral("system"),
                                        QStringLiteral("feature"), QStringLiteral("account"),
                                        QStringLiteral("other")};
    return categories;
}

const QStringList &feedbackStatuses()
{
    static const QStringList statuses{QStringLiteral("collected"), QStringLiteral("accepted"),
                                      QStringLiteral("rejected"), QStringLiteral("resolved"),
                                      QStringLiteral("closed")};
    return statuses;
}

QString feedbackTypeLabel(const QString &type)
{
    return labelOf(type, {{"feedback", "反馈"}, {"wish", "许愿"}}, "全部类型");
}

QString feedbackCategoryLabel(const QString &category)
{
    return labelOf(category,
                   {{"gallery", "画廊"},
                    {"generate", "生图"},
                    {"edit", "改图"},
                    {"system", "系统相关"},
                    {"feature", "功能相关"},
                    {"account", "账号相关"},
                    {"other", "其他"}},
                   "未分类");
}

QString feedbackStatusLabel(const QString &status)
{
    return labelOf(status,
                   {{"collected", "已收集"},
                    {"accepted", "已接收"},
                    {"rejected", "已拒绝"},
                    {"resolved", "已解决"},
                    {"closed", "已关闭"}},
                   "全部状态");
}

QColor feedbackStatusColor(const QString &status, const QColor &primary, const QColor &error)
{
    // Only the two theme-dependent statuses use the colours passed in; the others are fixed RGB
    // values. "collected" has no branch of its own and takes the final return together with
    // unknown keys, so a new status shows orange until it gets a branch.
    if (status == QLatin1String("accepted"))
        return primary;
    if (status == QLatin1String("rejected"))
        return error;
    if (status == QLatin1String("resolved"))
        return QColor(0x4C, 0xAF, 0x50);
    if (status == QLatin1String("closed"))
        return QColor(0x9E, 0x9E, 0x9E);
    return QColor(0xFF, 0x98, 0x00);
}

QList<QJsonObject> feedbackItems(const QJsonValue &response)
{
    // Stays empty for an answer that is neither a list nor an object, such as null.
    QJsonArray list;
    if (response.isArray()) {
        list = response.toArray();
    } else if (response.isObject()) {
        const QJsonObject map = response.toObject();
        for (const char *key : {"items", "data", "list", "results"}) {
            // Presence decides, not type. With {"items": null, "data": [...]} the search ends at
            // "items", and toArray() of a non-array is empty, so no records come back.
            if (map.contains(QLatin1String(key))) {
                list = map.value(QLatin1String(key)).toArray();
                break;
            }
        }
    }
    QList<QJsonObject> items;
    // An upper bound: entries that are not objects are skipped below.
    items.reserve(list.size());
    for (const QJsonValue &entry : list) {
        if (entry.isObject())
            items.append(entry.toObject());
    }
    return items;
}

QJsonObject feedbackItem(const QJsonValue &response)
{
    if (!response.isObject())
        return {};
    const QJsonObject map = response.toObject();
    for (const char *key : {"item", "data", "feedback"}) {
        if (map.contains(QLatin1String(key))) {
            const QJsonValue value = map.value(QLatin1String(key));
            // The first key present settles the result even when it holds no object: {"data":
            // "ok", "id": 5} returns the whole map, and "feedback" is not tried.
            return value.isObject() ? value.toObject() : map;
        }
    }
    return map;
}

QString feedbackText(const QJsonValue &value, const QString &fallback)
{
    const QString text = textOr(value).trimmed();
    return text.isEmpty() ? fallback : text;
}

QStringList feedbackTags(const QJsonValue &value)
{
    QStringList tags;
    if (value.isArray()) {
        for (const QJsonValue &entry : value.toArray()) {
            // An element is taken whole and is not split at separators: ["a,b", " c "] gives the
            // two tags "a,b" and "c".
            if (QString text = textOr(entry).trimmed(); !text.isEmpty())
                tags.append(text);
        }
        return tags;
    }
    // Unicode white space too: an ideographic space separates tags typed on a Chinese keyboard.
    static const QRegularExpression separators(QStringLiteral("[,，、\\s]+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    // A run of mixed separators counts as one, so "红， 蓝、绿" gives three tags. Separators at either
    // end would produce empty pieces, which SkipEmptyParts removes.
    for (const QString &piece : textOr(value).split(separators, Qt::SkipEmptyParts)) {
        if (QString text = piece.trimmed(); !text.isEmpty())
            tags.append(text);
    }
    return tags;
}

QString aiField(const QJsonObject &record, const QStringList &keys)
{
    // Values directly on the record win over nested ones; the nested object is read only when
    // every key here is missing, blank or structured.
    if (QString text = firstText(record, keys); !text.isEmpty())
        return text;
    // Chosen by presence: an "ai" key that holds null or plain text still keeps "ai_summary" from
    // being read, and the result is then empty.
    const QJsonValue nested = record.contains(QLatin1String("ai")) ? record.value(QLatin1String("ai"))
                                                                   : record.value(QLatin1String("ai_summary"));
    return nested.isObject() ? firstText(nested.toObject(), keys) : QString();
}

QString feedbackReply(const QJsonObject &record)
{
    const QJsonValue admin = record.value(QLatin1String("admin_reply"));
    // Only a missing or null "admin_reply" hands over to "reply". An empty string counts as
    // present, so the result is then empty even if "reply" has text.
    const bool absent = admin.isUndefined() || admin.isNull();
    return textOr(absent ? record.value(QLatin1String("reply")) : admin).trimmed();
}

QString feedbackField(const QJsonObject &record, const char *key)
{
    return textOr(record.value(QLatin1String(key))).trimmed();
}

QString feedbackComposeProblem(const QString &title, const QString &content)
{
    // The title is checked first, so one problem is reported at a time. size() counts UTF-16
    // units: a common Chinese character is one, an emoji outside the basic plane is two.
    if (title.size() < 2)
        return QStringLiteral("标题至少 2 个字");
    if (content.size() < 3)
        return QStringLiteral("内容至少 3 个字");
    return {};
}

} // namespace kavrel
