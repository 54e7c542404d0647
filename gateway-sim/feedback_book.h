#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <chrono>
#include <optional>

namespace kavrel::sim {

class SimState;
struct SimUser;

/// What a feedback list is narrowed to; empty texts narrow nothing.
struct FeedbackFilter
{
    QString ownerId; ///< empty: every user's (the administrators' list)
    QString type;
    QString status;
    /// Matched in the title or the content, ignoring case (for administrators also in the user's names).
    QString keyword;
    std::optional<QDateTime> from; ///< created at or after
    std::optional<QDateTime> to;   ///< created at or before
};

/// Every user's feedback submissions, kept in memory for the life of the process (like the gallery
/// and the rewards). Records are held as the gateway answers them: "id", "user_id", "username",
/// "user_display_name", "type", "category", "title", "content", "status", "admin_reply" or "reply",
/// "created_at", "updated_at".
class FeedbackBook final
{
public:
    static constexpr int demoSubmissions = 34;

    /// The demo account's submissions (over every type, category and status, eight answered in
    /// "admin_reply" and one only in "reply"), dated back from the gateway's clock.
    void seed(const SimState &state);

    /// The matching records, newest first.
    [[nodiscard]] QList<QJsonObject> list(const FeedbackFilter &filter) const;
    /// The record with `id`; none when there is no such record.
    [[nodiscard]] std::optional<QJsonObject> find(const QString &id) const;
    /// A new submission of `user` with status "collected"; returns it.
    QJsonObject add(const SimUser &user, const QString &type, const QString &category, const QString &title,
                    const QString &content, const QDateTime &at);
    /// Sets the administrator's reply (or the status) and "updated_at"; returns the record, none
    /// for an unknown id.
    std::optional<QJsonObject> reply(const QString &id, const QString &reply, const QDateTime &at);
    std::optional<QJsonObject> setStatus(const QString &id, const QString &status, const QDateTime &at);

    /// When set, every new submission is answered by the administrator this long after it came.
    std::optional<std::chrono::milliseconds> autoReplyAfter;

private:
    QJsonObject *recordFor(const QString &id);

    QList<QJsonObject> m_records; ///< oldest first
    int m_nextId = 1001;
};

} // namespace kavrel::sim
