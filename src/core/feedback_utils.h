#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace kavrel {

// The vocabulary of feedback records (types, categories, statuses and their labels and colours)
// and the lenient readers of the gateway's feedback answers. The user's feedback screens and the
// administrators' feedback panel both read records through these.

/// The type keys, in the order the compose screen offers them.
[[nodiscard]] const QStringList &feedbackTypes();
/// The category keys, in the order the compose screen offers them.
[[nodiscard]] const QStringList &feedbackCategories();
/// The status keys, in the order of the filter chips.
[[nodiscard]] const QStringList &feedbackStatuses();

/// "反馈", "许愿"; anything else "全部类型".
[[nodiscard]] QString feedbackTypeLabel(const QString &type);
/// "画廊", "生图", …; anything else, also empty, "未分类".
[[nodiscard]] QString feedbackCategoryLabel(const QString &category);
/// "已收集", "已接收", …; anything else, also empty, "全部状态".
[[nodiscard]] QString feedbackStatusLabel(const QString &status);
/// The colour of a status pill: orange, the theme's `primary`, the theme's `error`, green or grey;
/// an unknown status is orange.
[[nodiscard]] QColor feedbackStatusColor(const QString &status, const QColor &primary, const QColor &error);

/// The records of a list answer: the list under the first of "items", "data", "list", "results"
/// that is present (an object answer), or the answer itself (a list answer). Entries that are not
/// objects are dropped; the order stays.
[[nodiscard]] QList<QJsonObject> feedbackItems(const QJsonValue &response);
/// The record of a detail answer: the object under the first of "item", "data", "feedback" that is
/// present, when it is an object, else the answer itself; an empty object for an answer that is
/// not an object.
[[nodiscard]] QJsonObject feedbackItem(const QJsonValue &response);
/// The value's text, trimmed; `fallback` when it is absent or the text is empty.
[[nodiscard]] QString feedbackText(const QJsonValue &value, const QString &fallback = QStringLiteral("-"));
/// Tags of a list (each element's trimmed text) or of a text split at commas (ASCII, full-width),
/// enumeration commas and white space (Unicode white space included); empty pieces dropped.
[[nodiscard]] QStringList feedbackTags(const QJsonValue &value);
/// The first non-empty trimmed text among the record's values under `keys` (objects and lists
/// passed over); when there is none, the same search in the nested object under "ai" (else under
/// "ai_summary"); empty when nothing is found.
[[nodiscard]] QString aiField(const QJsonObject &record, const QStringList &keys);

/// The administrator's reply: "admin_reply", or "reply" when "admin_reply" is absent or null;
/// trimmed, empty when there is none.
[[nodiscard]] QString feedbackReply(const QJsonObject &record);
/// A record's text field trimmed ("" when absent): "id", "title", "content", "type", …
[[nodiscard]] QString feedbackField(const QJsonObject &record, const char *key);

/// Limits of a new submission, in characters.
inline constexpr int feedbackTitleMaximum = 80;
inline constexpr int feedbackContentMaximum = 1200;
/// Why a submission with this title and content (both trimmed already) is refused before anything
/// is sent: "标题至少 2 个字" or "内容至少 3 个字"; empty when it may be sent.
[[nodiscard]] QString feedbackComposeProblem(const QString &title, const QString &content);

} // namespace kavrel
