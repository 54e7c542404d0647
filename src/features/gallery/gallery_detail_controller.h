#pragma once

#include "image_cache_service.h"
#include "png_text_chunks.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace kavrel {

class SessionStore;

/// One gallery post's detail, without widgets: the post (replaced by the gateway's answers), its
/// comments, likes and favourites, the prompt once the viewer may see it, the download through the
/// save flow (counted at the gateway only when a file was saved), comments and replies, and the
/// deletion of own comments and of the post. Notices go out as signals. Work that waits on the
/// gateway stops when the controller is gone or another user signed in meanwhile.
class GalleryDetailController final : public QObject
{
    Q_OBJECT

public:
    /// Saves the picture at the URL where the user chooses, with the PNG text entries; nothing when
    /// the user cancelled; throws when saving failed.
    using SaveFlow = std::function<QCoro::Task<std::optional<SavedImage>>(QString url, QList<PngTextEntry> pngText)>;

    GalleryDetailController(SessionStore &store, QJsonObject post, SaveFlow save, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(GalleryDetailController)

    [[nodiscard]] const QJsonObject &post() const { return m_post; }
    [[nodiscard]] const QList<QJsonObject> &comments() const { return m_comments; }
    [[nodiscard]] bool commentsLoading() const { return m_commentsLoading; }
    [[nodiscard]] bool sending() const { return m_sending; }
    [[nodiscard]] bool downloading() const { return m_downloading; }
    [[nodiscard]] bool composerOpen() const { return m_composerOpen; }
    [[nodiscard]] const std::optional<QString> &replyToName() const { return m_replyToName; }
    [[nodiscard]] const std::optional<QString> &replyToId() const { return m_replyToId; }
    [[nodiscard]] const std::optional<QString> &replyToContent() const { return m_replyToContent; }
    /// The comment field's text.
    [[nodiscard]] const QString &draft() const { return m_draft; }
    [[nodiscard]] bool canViewPrompt() const;
    [[nodiscard]] bool mayDelete() const;

    /// Loads the comments (the screen calls it when it opens).
    QCoro::Task<void> loadComments();
    QCoro::Task<void> toggleLike();
    QCoro::Task<void> toggleFavorite();
    /// Copies a prompt the viewer may see to the clipboard ("提示词已复制").
    void copyPrompt();
    QCoro::Task<void> download();
    /// Deletes the post (the screen has asked for confirmation); `postDeleted` on success.
    QCoro::Task<void> unpublish();

    // --- the composer ---------------------------------------------------------------------------
    void openComposer();
    /// The comment field changed (typed by the user).
    void setDraft(const QString &text);
    /// Answers `comment`: the reply fields, the mention in the field (unless it starts with it).
    void replyTo(const QJsonObject &comment);
    void cancelReply();
    QCoro::Task<void> submitComment();
    QCoro::Task<void> deleteComment(QJsonObject comment);

Q_SIGNALS:
    void changed();
    void centerNotice(const QString &message);
    void failureNotice(const QString &message);
    /// The controller replaced the comment field's text (a mention, or emptied after sending);
    /// the field shows it with the cursor at its end and takes the focus when `focus` is set.
    void draftReplaced(const QString &text, bool focus);
    void postDeleted();

private:
    QCoro::Task<void> toggle(bool favourite);
    [[nodiscard]] QString postId() const;
    [[nodiscard]] std::optional<QString> sessionUser() const;
    [[nodiscard]] static bool stillFor(const QPointer<GalleryDetailController> &self,
                                       const std::optional<QString> &user);
    void clearReply();

    SessionStore &m_store;
    SaveFlow m_save;
    QJsonObject m_post;
    QList<QJsonObject> m_comments;
    bool m_commentsLoading = false;
    bool m_sending = false;
    bool m_downloading = false;
    bool m_composerOpen = false;
    std::optional<QString> m_replyToName;
    std::optional<QString> m_replyToId;
    std::optional<QString> m_replyToContent;
    QString m_draft;
};

} // namespace kavrel
