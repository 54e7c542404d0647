#pragma once

#include "gateway_http.h"
#include "image_capabilities.h"
#include "image_request_recovery.h"
#include "json_body.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace kavrel {

class PersistentCookieJar;
class PreferencesStore;

/// Where the client keeps its session and which gateway it talks to.
struct GatewayClientConfig
{
    /// The gateway origin; empty means resolveGatewayOrigin() at init.
    QString origin;
    /// The cookie folder; empty means ".cookies" in the per-user local application data folder.
    QString cookieFolder;
    /// Where image requests are recorded until their outcome is known; without it image
    /// requests cannot run while the gateway enables request recovery.
    PreferencesStore *preferences = nullptr;
    /// The waits of image requests and of their recovery.
    ImageRequestTiming imageRequestTiming;
};

/// The one client of the image gateway. Every operation is a coroutine that returns its result
/// or throws GatewayException, whose message is the text to show. The cookie jar is the session.
///
/// Endpoint families live in their own source files (gateway_client_*.cpp); this file holds the
/// conventions every family follows and the account operations.
class GatewayClient final : public QObject
{
    Q_OBJECT

public:
    using RecoveryStatusListener = std::function<void(const std::optional<QString> &status)>;

    using Config = GatewayClientConfig;

    explicit GatewayClient(RecoveryStatusListener recoveryStatusListener, Config config = {},
                           QObject *parent = nullptr);
    ~GatewayClient() override;
    Q_DISABLE_COPY_MOVE(GatewayClient)

    // --- session -------------------------------------------------------------------------------

    /// Prepares the client: origin, persistent cookie jar (exactly one). Harmless to call again;
    /// keeps the session user while the origin is unchanged. Throws LocalError when the cookie
    /// folder cannot be found or created (not converted into a GatewayException).
    void init();
    /// Forgets the session locally, without a request: no session user, every cookie deleted.
    void clearLocalSession();
    /// Records the user the cookie session belongs to (by "id", compared as text). A change of
    /// user stops the request-recovery worker and forgets whether recovery is enabled.
    void _setSessionUser(const QJsonValue &user);

    [[nodiscard]] const QString &baseUrl() const { return m_baseUrl; }
    [[nodiscard]] PersistentCookieJar *cookieJar() const { return m_cookieJar; }
    [[nodiscard]] const std::optional<QString> &sessionUserId() const { return m_sessionUserId; }
    [[nodiscard]] std::optional<bool> requestRecoveryEnabled() const { return m_requestRecoveryEnabled; }
    void setRequestRecoveryEnabled(std::optional<bool> enabled) { m_requestRecoveryEnabled = enabled; }
    [[nodiscard]] ImageRequestRecovery *activeRecovery() const { return m_activeRecovery.get(); }
    void setActiveRecovery(std::shared_ptr<ImageRequestRecovery> recovery);
    /// Reports a recovery status text (none clears it) to the listener given at construction.
    void reportRecoveryStatus(const std::optional<QString> &status) const;

    // --- request plumbing shared by every endpoint family --------------------------------------

    /// Awaits `action` (an already started request); any failure becomes a GatewayException with
    /// `context` as the fallback message. It takes a task rather than a callable on purpose: GCC 12
    /// destroys the captures of coroutine lambdas twice, so request code is written as member
    /// coroutines with by-value parameters and no capturing coroutine lambdas.
    template <typename T>
    QCoro::Task<T> _guard(QCoro::Task<T> action, QString context);
    /// GET `path`; the body must be a JSON object.
    QCoro::Task<QJsonObject> _getMap(QString path, QString context);
    /// GET `path`; the body must be a JSON array.
    QCoro::Task<QJsonArray> _getList(QString path, QString context);
    /// POST `fields` (in their order) to `path`; the body must be a JSON object.
    QCoro::Task<QJsonObject> _postMap(QString path, OrderedFields fields, QString context);
    /// An object as itself, an array as {"items": array}, anything else as an empty object.
    [[nodiscard]] static QJsonObject _mapResponse(const QJsonValue &body);
    /// The local time zone's name and offset, sent with requests about daily allowances.
    [[nodiscard]] static OrderedFields _timezoneParameters();

    /// One request without the guard, for endpoint families that read the raw failure.
    QCoro::Task<HttpResponse> send(QByteArray method, QString pathAndQuery, std::optional<QByteArray> body = {},
                                   HttpRequestOptions options = {});
    /// One request without the guard; returns the decoded body.
    QCoro::Task<QJsonValue> request(QByteArray method, QString pathAndQuery, std::optional<QByteArray> body = {});
    /// Awaits `pending` and requires its body to be a JSON object (or array, for expectList).
    static QCoro::Task<QJsonObject> expectObject(QCoro::Task<QJsonValue> pending);
    static QCoro::Task<QJsonArray> expectList(QCoro::Task<QJsonValue> pending);

    // --- account -------------------------------------------------------------------------------

    /// The public sign-in configuration.
    QCoro::Task<QJsonObject> bootstrap();
    /// The signed-in user's record; records the session user.
    QCoro::Task<QJsonObject> checkAuth();
    /// Signs in; the answer holds the user record under "user". Records the session user.
    QCoro::Task<QJsonObject> login(QString username, QString password);
    /// Signs out at the gateway, then forgets the session locally. On failure nothing changes.
    QCoro::Task<void> logout();
    /// Creates an account (named so because `register` is a C++ keyword). Optional values that
    /// are blank are left out; they are sent trimmed.
    QCoro::Task<QJsonObject> registerAccount(QString username, QString displayName, QString invitationCode,
                                             QString password, QString email, QString emailCode);
    QCoro::Task<QJsonObject> sendEmailCode(QString email);
    QCoro::Task<QJsonObject> requestPasswordReset(QString email);
    QCoro::Task<QJsonObject> confirmPasswordReset(QString code, QString email, QString newPassword);

    // --- images (gateway_client_images.cpp) ----------------------------------------------------

    /// What the signed-in user may create (GET "/api/meta/image-capabilities"). Also switches
    /// request recovery on or off, unless the session user or the origin changed meanwhile.
    QCoro::Task<QJsonObject> imageCapabilities();
    /// One text-to-image call for one image. Returns the answer body; a failed answer that still
    /// carries images comes back as a partial result ("partial_success" true, "errors" listed).
    /// With request recovery on, the call is recorded and a lost answer is polled for.
    QCoro::Task<QJsonObject> materialize(QString prompt, QString size, QString quality, QString background,
                                         QString outputFormat, int clientBatchIndex,
                                         std::optional<ImageMode> imageMode);
    /// One edit call on the local image file `imagePath` (sent as multipart); otherwise as materialize.
    QCoro::Task<QJsonObject> recall(QString prompt, QString imagePath, QString size, QString quality,
                                    QString background, QString outputFormat, int clientBatchIndex,
                                    std::optional<ImageMode> imageMode);
    /// The recovery worker of the session user, or none for a plain request. With `checkSupport`
    /// the gateway's setting decides (fetched when unknown); without it a worker is returned
    /// whenever a user is signed in, so that a stored request can always be resumed.
    QCoro::Task<std::shared_ptr<ImageRequestRecovery>> _recovery(bool checkSupport = true);
    /// The preferences key of the pending request record of the current origin and user.
    [[nodiscard]] QString _imageRequestStorageKey() const;
    /// The signed-in user's pending request record, or none (also while a call of this client
    /// is running: the record then belongs to it).
    QCoro::Task<std::optional<QJsonObject>> pendingImageRequest();
    /// Polls for the outcome of the stored request and returns its final answer; none when
    /// there is nothing to resume. Failures are GatewayException.
    QCoro::Task<std::optional<QJsonObject>> recoverPendingImageRequest();
    /// The failed answer `body` as a partial result when it carries a usable image.
    [[nodiscard]] static std::optional<QJsonObject> _partialImageResponse(const QJsonValue &body);
    /// Whether `value` holds an image address or image data anywhere in its usual places.
    [[nodiscard]] static bool _hasUsableImage(const QJsonValue &value);

    // --- prompt candidates (gateway_client_prompts.cpp) ----------------------------------------

    /// Up to three candidate prompts for a rough idea in words.
    QCoro::Task<QStringList> generatePromptCandidates(QString idea);
    /// Up to three candidate prompts read from the local picture `imagePath`; `divergent` asks for
    /// ones that stray further.
    QCoro::Task<QStringList> identifyImagePromptCandidates(QString imagePath, bool divergent = false);
    /// Up to three candidate edit prompts for an edit intention; a blank one gives none without a request.
    QCoro::Task<QStringList> generateEditPromptCandidates(QString idea, bool divergent);

    // --- history (gateway_client_history.cpp) --------------------------------------------------

    /// One page of the user's results, newest first. The trimmed search text goes out under
    /// "keyword", "q" and "query"; an empty action or status is left out.
    QCoro::Task<QJsonObject> getHistory(int page, std::optional<QString> action, QString search, int pageSize,
                                        std::optional<QString> status);
    /// Runs a failed text-to-image record again; the answer carries the updated record.
    QCoro::Task<QJsonObject> retryHistoryGenerate(QString id);
    /// A share link for a result, by its history id and/or its address (blank ones are left out).
    QCoro::Task<QJsonObject> createImageShareLink(QString historyId, QString url);
    /// Deletes a record at the gateway; the answer as _mapResponse gives it.
    QCoro::Task<QJsonObject> deleteHistoryItem(QString id);
    /// Publishes a result to the gallery; the answer's "id" is the new post.
    QCoro::Task<QJsonObject> publishGalleryPost(QString historyId);
    /// Withdraws the gallery post made from a history record.
    QCoro::Task<QJsonObject> unpublishGalleryPostByHistory(QString historyId);
    /// Withdraws a gallery post by its own id.
    QCoro::Task<QJsonObject> unpublishGalleryPost(QString postId);

    // --- gallery (gateway_client_gallery.cpp) --------------------------------------------------

    /// One page of gallery posts of `view` ("all", "favorites", "liked" or "mine"); the query is
    /// "view", "keyword" (the trimmed search, when not blank), "action" (when given), "sort",
    /// "page" and "page_size", in this order.
    QCoro::Task<QJsonObject> getGalleryPosts(std::optional<QString> action, QString search, int page, int pageSize,
                                             QString sort, QString view);
    /// One post, as the viewer sees it.
    QCoro::Task<QJsonObject> getGalleryPost(QString id);
    /// Switch the viewer's like or favourite of a post; the answer is the updated post.
    QCoro::Task<QJsonObject> toggleGalleryLike(QString id);
    QCoro::Task<QJsonObject> toggleGalleryFavorite(QString id);
    /// Deletes a post (its author or an administrator).
    QCoro::Task<void> deleteGalleryPost(QString id);
    /// The post's comments in the gateway's order (object entries of a list; null gives none).
    QCoro::Task<QList<QJsonObject>> getGalleryComments(QString id);
    /// Posts a comment as multipart form data: "content" unchanged, "parent_comment_id" when given.
    QCoro::Task<QJsonObject> addGalleryComment(QString id, QString content, std::optional<QString> parentCommentId);
    QCoro::Task<void> deleteGalleryComment(QString commentId);
    /// Counts a download of the post's image; the answer is the updated post.
    QCoro::Task<QJsonObject> recordGalleryDownload(QString id);

    // --- notifications (gateway_client_notifications.cpp) --------------------------------------

    /// The user's notifications (GET "/api/me/notifications"): "limit" and, when `readState` is not
    /// empty, "read_state" in the query. The answer as _mapResponse gives it (a list as "items").
    QCoro::Task<QJsonObject> getMyNotifications(int limit = 80, QString readState = {});
    /// The notifications of one category: "limit" 50, "category" and, when `readState` is not empty,
    /// "read_state"; the answer as getMyNotifications gives it.
    QCoro::Task<QJsonObject> getMyNotificationsByCategory(QString category, QString readState);
    /// Marks one notification read; its id goes into the path as one encoded segment.
    QCoro::Task<void> markNotificationRead(QString id);
    QCoro::Task<void> markAllNotificationsRead();

    // --- the signed-in user's own account (gateway_client_me.cpp) -----------------------------

    /// Uploads the local picture `filePath` as the avatar; returns the updated user record.
    QCoro::Task<QJsonObject> updateMyAvatar(QString filePath);
    /// Sets the account name and display name; returns the updated user record.
    QCoro::Task<QJsonObject> updateMyProfile(QString username, QString displayName);
    /// Changes the password; both texts go out exactly as typed.
    QCoro::Task<void> changeMyPassword(QString currentPassword, QString newPassword);
    /// Binds an e-mail address proven by a mail code; returns the updated user record.
    QCoro::Task<QJsonObject> bindMyEmail(QString email, QString code);

    // --- points, check-in, daily draw and level rewards (gateway_client_rewards.cpp) ----------

    /// Points balance, today's events and the rules; the local time-zone pair goes in the query.
    QCoro::Task<QJsonObject> getPointsSummary();
    /// Whether today's check-in is done and what it gave.
    QCoro::Task<QJsonObject> getDailyCheckInStatus();
    /// Checks in for today (time-zone pair as the body); the answer holds "user" and "checkin".
    QCoro::Task<QJsonObject> performDailyCheckIn();
    /// Whether today's draw is done, today's draw and the recent ones.
    QCoro::Task<QJsonObject> getDailyImageDrawStatus();
    /// Draws today's image (time-zone pair as the body); the answer holds "status" and "draw".
    QCoro::Task<QJsonObject> performDailyImageDraw();
    /// The user's level, points and the list of level rewards.
    QCoro::Task<QJsonObject> getLevelRewards();
    /// Claims the reward of `level`; the answer holds its "invitation_code".
    QCoro::Task<QJsonObject> claimLevelReward(int level);

    // --- the signed-in user's feedback (gateway_client_feedback.cpp) -----------------------------

    /// The query of a feedback list, in this order: "page", "page_size" (30), "type" and "status"
    /// when not empty, "keyword" (trimmed) when not blank. The administrators' list shares it.
    [[nodiscard]] static OrderedFields _feedbackQuery(const QString &keyword, int page, const QString &status,
                                                      const QString &type);
    /// One page of the user's own submissions, the body as _mapResponse gives it.
    QCoro::Task<QJsonObject> getMyFeedback(QString keyword, int page, QString status, QString type);
    /// One submission of the user; the id goes into the path as one encoded segment.
    QCoro::Task<QJsonObject> getMyFeedbackDetail(QString id);
    /// Sends a submission: "type", "category" (when not empty), "title", "content", in this order.
    QCoro::Task<QJsonObject> createMyFeedback(QString category, QString content, QString title, QString type);

    // --- downloads (gateway_client_download.cpp) -----------------------------------------------

    /// Downloads `url` into `savePath` and returns `savePath`. Gateway media addresses are fetched
    /// from the configured origin with the session cookies; only http and https, no redirects;
    /// the body is streamed to disk and `savePath` appears only when complete. Throws
    /// GatewayException ("下载失败。" unless the failure says more).
    QCoro::Task<QString> downloadFile(QString url, QString savePath);

private:
    QCoro::Task<QJsonObject> imageCall(ImageTaskKind kind, QString prompt, ImageRequestSubmit submit);
    QCoro::Task<HttpResponse> submitGenerate(QByteArray body, std::optional<QString> requestId,
                                             std::stop_token stop);
    QCoro::Task<HttpResponse> submitEdit(OrderedFields fields, QString imagePath, std::optional<QString> requestId,
                                         std::stop_token stop);
    /// POSTs `fields` and the optional picture as multipart/form-data; returns the decoded body.
    QCoro::Task<QJsonValue> postForm(QString path, OrderedFields fields, std::optional<QString> imagePath);
    static QCoro::Task<QStringList> promptCandidates(QCoro::Task<QJsonValue> pending);
    /// POSTs the local file `filePath` alone as the multipart file part `field`; returns the decoded body.
    QCoro::Task<QJsonValue> postFile(QString path, QString field, QString filePath);
    [[nodiscard]] HttpRequestOptions imageRequestOptions(const std::optional<QString> &requestId,
                                                         std::stop_token stop) const;

    [[nodiscard]] QString fixedOrigin() const;
    [[nodiscard]] QString cookieFolder() const;

    RecoveryStatusListener m_recoveryStatusListener;
    Config m_config;
    GatewayHttp m_http;
    QString m_baseUrl;
    PersistentCookieJar *m_cookieJar = nullptr; // owned by the network manager
    std::optional<QString> m_sessionUserId;
    std::optional<bool> m_requestRecoveryEnabled;
    std::shared_ptr<ImageRequestRecovery> m_activeRecovery;
    /// Stopped when the session user changes: image requests of the old session are abandoned.
    std::stop_source m_sessionStop;
};

/// Whether `path` is a media path of the gateway ("/files/…", "/s/…" or "/s").
[[nodiscard]] bool _isGatewayMediaPath(const QString &path);
/// Moves a gateway media address onto `baseUrl` (keeping its path, query and fragment), since
/// the gateway may report media under another host name; other addresses stay as they are.
[[nodiscard]] QString normalizeGatewayDownloadUrl(const QString &url, const QString &baseUrl);

/// Throws when `body` is not a JSON object (the caller's fallback message then applies).
[[nodiscard]] QJsonObject requireObject(const QJsonValue &body);
/// Throws when `body` is not a JSON array.
[[nodiscard]] QJsonArray requireList(const QJsonValue &body);

} // namespace kavrel

#include "gateway_client_guard.h"
