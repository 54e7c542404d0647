/*
 * Holds the state behind one post's detail: the post, its comments, the comment draft with its
 * reply target, and the flags for running requests. Actions are coroutines that note the session
 * user, await the gateway and check with stillFor() before using the result. Answers that contain
 * the post replace m_post whole, and changed() tells listeners to read the state again. Notices
 * and draft replacements have signals of their own. The constructor fetches nothing; comments come
 * with loadComments().
 */
#include "gallery_detail_controller.h"

#include "api_error.h"
#include "gallery_posts.h"
#include "gateway_client.h"
#include "providers.h"
#include "value_parsers.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>

namespace kavrel {

GalleryDetailController::GalleryDetailController(SessionStore &store, QJsonObject post, SaveFlow save,
                                                 QObject *parent)
    : QObject(parent), m_store(store), m_save(std::move(save)), m_post(std::move(post))
{
}

QString GalleryDetailController::postId() const
{
    return textOr(m_post.value(QLatin1String("id")));
}

// Nobody signed in gives nullopt, which stays distinct from a user whose id is empty.
std::optional<QString> GalleryDetailController::sessionUser() const
{
    const std::optional<QJsonObject> &user = m_store.authStateProvider.value();
    if (!user)
        return std::nullopt;
    return textOr(user->value(QLatin1String("id")));
}

// Static, because it is called after a wait during which the controller may have been destroyed;
// the pointer is tested before it is used. Two empty users compare equal, so a request begun
// signed out remains valid while nobody signs in.
bool GalleryDetailController::stillFor(const QPointer<GalleryDetailController> &self,
                                       const std::optional<QString> &user)
{
    return self && self->sessionUser() == user;
}

// Without a session the rule is asked with an empty user id.
bool GalleryDetailController::canViewPrompt() const
{
    return _canViewPrompt(m_post, sessionUser().value_or(QString()));
}

bool GalleryDetailController::mayDelete() const
{
    return _mayDeletePost(m_post, sessionUser().value_or(QString()));
}

QCoro::Task<void> GalleryDetailController::loadComments()
{
    m_commentsLoading = true;
    Q_EMIT changed();
    // Taken before the wait, as both live in the coroutine's frame and can still be read when the
    // controller is gone.
    const QPointer<GalleryDetailController> self(this);
    const std::optional<QString> user = sessionUser();
    std::optional<QList<QJsonObject>> answer;
    try {
        answer = co_await m_store.gatewayClient().getGalleryComments(postId());
    } catch (...) {
        // A failed comment load is silent: the list shown stays.
    }
    // Only the controller's existence is tested here: after a change of user the comments are
    // dropped, but the loading flag must still be cleared.
    if (!self)
        co_return;
    if (answer && stillFor(self, user))
        m_comments = std::move(*answer);
    m_commentsLoading = false;
    Q_EMIT changed();
}

QCoro::Task<void> GalleryDetailController::toggleLike()
{
    co_await toggle(false);
}

QCoro::Task<void> GalleryDetailController::toggleFavorite()
{
    co_await toggle(true);
}

// On failure m_post stays as it was. On success the returned post brings the new flag and counter
// together, so nothing is counted here.
QCoro::Task<void> GalleryDetailController::toggle(bool favourite)
{
    const QPointer<GalleryDetailController> self(this);
    const std::optional<QString> user = sessionUser();
    std::optional<QJsonObject> answer;
    std::exception_ptr failure;
    try {
        if (favourite)
            answer = co_await m_store.gatewayClient().toggleGalleryFavorite(postId());
        else
            answer = co_await m_store.gatewayClient().toggleGalleryLike(postId());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillFor(self, user))
        co_return;
    if (failure) {
        Q_EMIT failureNotice(friendlyError(failure));
        co_return;
    }
    m_post = *answer;
    Q_EMIT changed();
}

// Does nothing, not even a notice, when the prompt is hidden from this user or empty.
void GalleryDetailController::copyPrompt()
{
    const QString prompt = textOr(m_post.value(QLatin1String("prompt")));
    if (!canViewPrompt() || prompt.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(prompt);
    Q_EMIT centerNotice(QStringLiteral("提示词已复制"));
}

QCoro::Task<void> GalleryDetailController::download()
{
    if (m_downloading)
        co_return;
    if (!boolish(m_post.value(QLatin1String("can_download")))) {
        Q_EMIT centerNotice(QStringLiteral("评论后才可以下载"));
        co_return;
    }
    // Set before the first wait, so a second call made during the save returns at the top.
    m_downloading = true;
    Q_EMIT changed();
    const QPointer<GalleryDetailController> self(this);
    const std::optional<QString> user = sessionUser();
    // Copied now because m_post can be replaced during the save; the download is recorded for the
    // post whose picture was saved.
    const QString id = postId();
    const QList<PngTextEntry> pngText = writesPngPromptMetadata(m_store.sharedPrefs())
                                            ? _galleryPngText(m_post, canViewPrompt())
                                            : QList<PngTextEntry>();
    std::exception_ptr failure;
    try {
        const std::optional<SavedImage> saved =
            co_await m_save(textOr(m_post.value(QLatin1String("image_url"))), pngText);
        // Only a saved file counts as a download.
        if (saved && stillFor(self, user)) {
            const QJsonObject answer = co_await m_store.gatewayClient().recordGalleryDownload(id);
            if (stillFor(self, user))
                m_post = answer;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // A change of user must not end the coroutine here: m_downloading would stay set and block
    // every later download.
    if (!self)
        co_return;
    if (failure && stillFor(self, user))
        Q_EMIT failureNotice(friendlyError(failure, QStringLiteral("下载图片失败。")));
    m_downloading = false;
    Q_EMIT changed();
}

// m_post is not touched on success; leaving the deleted post is up to whoever handles
// postDeleted().
QCoro::Task<void> GalleryDetailController::unpublish()
{
    const QPointer<GalleryDetailController> self(this);
    const std::optional<QString> user = sessionUser();
    try {
        co_await m_store.gatewayClient().deleteGalleryPost(postId());
        if (!stillFor(self, user))
            co_return;
        Q_EMIT centerNotice(QStringLiteral("作品已删除"));
        Q_EMIT postDeleted();
    } catch (...) {
        if (stillFor(self, user))
            Q_EMIT failureNotice(friendlyError(std::current_exception(), QStringLiteral("删除作品失败。")));
    }
}

void GalleryDetailController::openComposer()
{
    m_composerOpen = true;
    Q_EMIT changed();
}

// Emits nothing: draftReplaced() is sent by replyTo(), cancelReply() and submitComment(), where
// the text changes from this side.
void GalleryDetailController::setDraft(const QString &text)
{
    m_draft = text;
}

// A comment without an author name cannot be mentioned and is ignored, leaving any earlier reply
// target in place.
void GalleryDetailController::replyTo(const QJsonObject &comment)
{
    const QString name = _commentAuthorName(comment);
    if (name.isEmpty())
        return;
    m_replyToName = name;
    m_replyToId = textOr(comment.value(QLatin1String("id")));
    m_replyToContent = textOr(comment.value(QLatin1String("content")));
    m_composerOpen = true;
    const QString mention = QLatin1Char('@') + name + QLatin1Char(' ');
    // For the name "Lin" the mention is "@Lin ". A draft "@Lin thanks" is kept, so replying to the
    // same name again loses no text; a draft "thanks" becomes "@Lin ".
    if (!m_draft.startsWith(mention))
        m_draft = mention;
    Q_EMIT changed();
    Q_EMIT draftReplaced(m_draft, true);
}

// Sends no signal; the callers adjust the draft as well and announce both together.
void GalleryDetailController::clearReply()
{
    m_replyToName.reset();
    m_replyToId.reset();
    m_replyToContent.reset();
}

void GalleryDetailController::cancelReply()
{
    clearReply();
    // Clears the whole draft, including what was typed after the mention.
    m_draft.clear();
    Q_EMIT changed();
    Q_EMIT draftReplaced(m_draft, true);
}

QCoro::Task<void> GalleryDetailController::submitComment()
{
    const QString text = m_draft.trimmed();
    // A draft of blanks alone is not sent, and neither is a second one while the first is under
    // way.
    if (text.isEmpty() || m_sending)
        co_return;
    m_sending = true;
    Q_EMIT changed();
    const QPointer<GalleryDetailController> self(this);
    const std::optional<QString> user = sessionUser();
    const QString id = postId();
    std::exception_ptr failure;
    bool accepted = false;
    try {
        co_await m_store.gatewayClient().addGalleryComment(id, text, m_replyToId);
        // Tells a refused comment from a failed refetch. After the latter a failure notice is
        // sent, but the comments are still reloaded; after the former the draft and reply target
        // are intact for another try.
        accepted = true;
        if (!stillFor(self, user))
            co_return;
        // The comment is posted: whatever the refetch gives, the field must not send it twice.
        m_draft.clear();
        clearReply();
        m_composerOpen = false;
        Q_EMIT draftReplaced(m_draft, false);
        Q_EMIT changed();
        m_post = co_await m_store.gatewayClient().getGalleryPost(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillFor(self, user))
        co_return;
    if (failure)
        Q_EMIT failureNotice(friendlyError(failure));
    // Cleared before the comments are reloaded, so the reload does not hold up the next comment.
    m_sending = false;
    Q_EMIT changed();
    if (accepted)
        co_await loadComments();
}

// Takes the comment by value, so the coroutine owns it for as long as it runs; a reference could
// outlive the caller's object.
QCoro::Task<void> GalleryDetailController::deleteComment(QJsonObject comment)
{
    const QPointer<GalleryDetailController> self(this);
    const std::optional<QString> user = sessionUser();
    try {
        co_await m_store.gatewayClient().deleteGalleryComment(textOr(comment.value(QLatin1String("id"))));
    } catch (...) {
        if (stillFor(self, user))
            Q_EMIT failureNotice(friendlyError(std::current_exception()));
        co_return;
    }
    if (!stillFor(self, user))
        co_return;
    co_await loadComments();
    if (!stillFor(self, user))
        co_return;
    // The post is not fetched again, so its counter is lowered here: 3 becomes 2, and 0 stays 0
    // through the lower bound. When no number can be read, 1 is assumed, which also gives 0.
    const qint64 count = intFromText(m_post.value(QLatin1String("comment_count"))).value_or(1);
    QJsonObject post = m_post;
    post.insert(QStringLiteral("comment_count"), std::max<qint64>(0, count - 1));
    m_post = post;
    Q_EMIT changed();
}

} // namespace kavrel
