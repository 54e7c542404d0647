#pragma once

#include "history_store.h"
#include "sim_state.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace kavrel::sim {

/// Answers of the gallery family in shapes older or stranger gateways give, for the client's tests.
enum class GalleryAnswerVariant {
    Normal,
    CommentsNull,          ///< the comment list is answered with null
    PostDeleteWithoutBody, ///< a post deletion answers 204 without a body
    LikeAsList,            ///< a like toggle answers a list instead of the post
};

/// The public gallery: seeded posts by a dozen authors next to the posts users published from their
/// history, with every viewer's likes, favourites, comments and downloads. Kept in memory: the
/// seeds are made afresh at every start, the published posts come from the history store.
class GalleryStore final
{
public:
    GalleryStore(SimState &state, HistoryStore &history) : m_state(state), m_history(history) {}

    GalleryAnswerVariant answerVariant = GalleryAnswerVariant::Normal;

    /// Adds `count` deterministic posts (newest first among the seeded ones), with comments, reply
    /// threads, and the demo account's likes, favourites and comments.
    void seed(int count);

    /// The posts of `view` ("all", "favorites", "liked", "mine") for the viewer, matching the
    /// keyword (prompt or author name, any case) and action, in the order of `sort` ("time",
    /// "popular", "comments", "downloads"; ties newest first).
    [[nodiscard]] QList<QJsonObject> list(const SimUser &viewer, const QString &view, const QString &keyword,
                                          const QString &action, const QString &sort);
    /// The post as the viewer sees it; none when unknown.
    [[nodiscard]] std::optional<QJsonObject> post(const SimUser &viewer, const QString &id);
    /// Switches the viewer's like or favourite; false when the post is unknown.
    bool toggle(const SimUser &viewer, const QString &id, bool favourite);
    /// Counts a download; false when the post is unknown.
    bool countDownload(const QString &id);
    /// Deletes a post; 404 unknown, 403 neither the author nor an administrator, else 204.
    int remove(const SimUser &viewer, const QString &id);

    /// The post's comments, oldest first, as the viewer sees them.
    [[nodiscard]] QList<QJsonObject> comments(const SimUser &viewer, const QString &postId) const;
    /// Adds a comment; the empty text on success, else the refusal's message.
    QString addComment(const SimUser &viewer, const QString &postId, const QString &content,
                       const QString &parentId, QJsonObject *added);
    /// Deletes a comment; 404 unknown, 403 neither its author nor an administrator, else 204.
    int removeComment(const SimUser &viewer, const QString &commentId);

    /// The picture of a seeded post or author avatar, drawn when first asked for; null when unknown.
    [[nodiscard]] const QByteArray *picture(const QString &fileName);

private:
    struct Author
    {
        QString id;
        QString username;
        QString name;
        QString avatarFile; ///< empty: the client shows a letter
        QString levelLabel; ///< empty: no "level_info" at all
        QString badgeColor;
    };
    struct Post
    {
        QString id;
        QString authorId;
        QString historyId; ///< set for posts published from a history record
        QString prompt;
        QString action = QStringLiteral("generate");
        QString fileName;
        QString sourceFileName;
        QDateTime createdAt;
        int baseLikes = 0;
        int baseFavorites = 0;
        int downloads = 0;
        QSet<QString> likedBy;
        QSet<QString> favoritedBy;
    };
    struct Comment
    {
        QString id;
        QString postId;
        QString authorId;
        QString content;
        QString parentId;
        QDateTime createdAt;
    };

    /// Brings in the posts published from history records since the last call, and drops those
    /// withdrawn there.
    void syncPublished();
    [[nodiscard]] Post *find(const QString &id);
    [[nodiscard]] std::optional<Author> author(const QString &id) const;
    [[nodiscard]] QJsonObject authorFields(const QString &authorId) const;
    [[nodiscard]] bool hasCommented(const QString &userId, const QString &postId) const;
    [[nodiscard]] int commentCount(const QString &postId) const;
    [[nodiscard]] QJsonObject json(const Post &post, const SimUser &viewer) const;
    [[nodiscard]] QJsonObject commentJson(const Comment &comment, const SimUser &viewer) const;
    QString nextCommentId() { return QStringLiteral("c-%1").arg(++m_nextComment); }

    SimState &m_state;
    HistoryStore &m_history;
    QList<Author> m_authors;
    QList<Post> m_posts; ///< any order; lists sort their own
    QList<Comment> m_comments; ///< oldest first
    QHash<QString, QString> m_recipes;     ///< picture file name to the prompt it is drawn from
    QHash<QString, QByteArray> m_pictures; ///< drawn pictures
    int m_seeded = 0;
    int m_nextComment = 0;
};

} // namespace kavrel::sim
