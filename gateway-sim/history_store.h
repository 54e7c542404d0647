#pragma once

#include "image_drawing.h"
#include "sim_state.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace kavrel::sim {

/// Answers of the history family in shapes older or stranger gateways give, for the client's tests.
enum class HistoryAnswerVariant {
    Normal,
    RetryWithoutQuotaSummary, ///< the retry's answer lacks "quota_summary"
    RetryWithTwoErrors,       ///< the retry's answer lists two "errors"
    RetryWithoutHistoryItem,  ///< the retry's answer lacks "history_item"
    ShareWithoutLink,         ///< the share answer has neither "share_url" nor "url"
    ShareOnlyUrl,             ///< the share answer has "url" only
};

/// One result in a user's image history.
struct HistoryRecord
{
    QString id; ///< empty for the one seeded record that the gateway lost the id of
    QString ownerId;
    QString action = QStringLiteral("generate"); ///< "generate" or "edit"
    QString status = QStringLiteral("success");  ///< "success" or "failed"
    QString prompt;
    QString size;
    QString quality;
    QString background = QStringLiteral("auto");
    QString imageMode = QStringLiteral("general");
    QString errorMessage;
    QString qualityModeLabel;
    ImageLook look;   ///< how the picture is drawn (size: the real pixel size, long side at most 1024)
    bool sizeKnown = true; ///< whether "actual_width"/"actual_height" are reported
    QString fileName; ///< name under "/files/history/"; empty for failed records
    QDateTime createdAt;
    qint64 durationMs = 0;
    QString sourceImageUrl;
    QString galleryPostId; ///< empty while not published
    bool seeded = false;   ///< pictures of seeded records are drawn from their recipe when first asked for
};

/// A gallery post made from a history record. The gallery extends this store.
struct GalleryPost
{
    QString id;
    QString historyId;
    QString ownerId;
    QDateTime createdAt;
};

/// The users' image histories, the gallery posts made from them and the share links. Records and
/// posts are kept in memory; the pictures of seeded records are drawn on their first request.
class HistoryStore final
{
public:
    explicit HistoryStore(SimState &state) : m_state(state) {}

    /// The shape of the next answers (tests switch it).
    HistoryAnswerVariant answerVariant = HistoryAnswerVariant::Normal;

    /// Adds `count` deterministic records for the user (newest last), with every kind of record the
    /// client must show: failures (one without id), published ones, every quality source, short and
    /// long durations. The user's retention is raised to fit. False for an unknown user.
    bool seed(const QString &username, int count);

    /// Records a finished image or a failure under a new id; returns the new record.
    const HistoryRecord &add(HistoryRecord record);
    /// Keeps the bytes of a picture the gateway made, under its file name.
    void storePicture(const QString &fileName, QByteArray bytes);

    /// The user's records matching the filters, newest first.
    [[nodiscard]] QList<const HistoryRecord *> list(const QString &ownerId, const QString &search,
                                                    const QString &action, const QString &status) const;
    /// The user's record with the id; null for unknown and foreign ids alike.
    [[nodiscard]] HistoryRecord *find(const QString &ownerId, const QString &id);
    /// Deletes the record (and its post); false when it is not the user's.
    bool remove(const QString &ownerId, const QString &id);

    /// The record as the client reads it.
    [[nodiscard]] QJsonObject json(const HistoryRecord &record) const;
    /// The picture of a record file, drawn when first asked for; null when unknown or not readable
    /// by `userId` (owners; everyone signed in for published ones; anyone when `shared`).
    [[nodiscard]] const QByteArray *picture(const QString &fileName, const QString &userId, bool shared);

    /// Publishes a record; returns the post.
    const GalleryPost &publish(HistoryRecord &record);
    /// Withdraws a post by its id or by its record's id; false when the user has none such.
    bool withdrawPost(const QString &ownerId, const QString &postId);
    bool withdrawByHistory(const QString &ownerId, const QString &historyId);

    /// The posts published from records, oldest first.
    [[nodiscard]] const QList<GalleryPost> &posts() const { return m_posts; }

    /// A share link token for a record's picture.
    QString share(const HistoryRecord &record);
    /// The file name a share token stands for; empty when unknown.
    [[nodiscard]] QString sharedFile(const QString &token) const { return m_shares.value(token); }

    /// Counts kept records against the owner's retention (published ones are free).
    void recountRetention(const QString &ownerId);

    // --- persistence: records, posts and share links; pictures are redrawn from their recipes ---
    /// Marks a change made to a record in place (a retry).
    void markChanged() { m_changed = true; }
    /// True once since the last call when anything that is saved has changed.
    bool takeChanged() { return std::exchange(m_changed, false); }
    [[nodiscard]] QJsonObject toJson() const;
    /// Replaces everything by a saved history; false (nothing changed) when `document` is not one.
    bool loadJson(const QJsonValue &document);

private:
    QString nextId();

    SimState &m_state;
    QList<HistoryRecord> m_records; ///< oldest first
    QList<GalleryPost> m_posts;
    QHash<QString, QString> m_shares;       ///< token to file name
    QHash<QString, QByteArray> m_pictures;  ///< file name to bytes, drawn on demand
    int m_nextRecord = 0;
    int m_nextPost = 0;
    bool m_changed = false;
};

} // namespace kavrel::sim
