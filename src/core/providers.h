#pragma once

#include "app_update_service.h"
#include "async_value.h"
#include "gateway_client.h"
#include "image_cache_service.h"
#include "image_capabilities.h"
#include "image_request_resume.h"
#include "image_tasks.h"
#include "observable.h"
#include "preferences_store.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>

#include <memory>
#include <optional>

namespace kavrel {

class PicturePreparation;
class UnreadNotifications;

/// The zero quota summary: both entries with remaining, total and used 0.
[[nodiscard]] QJsonObject zeroQuotaSummary();
/// The default history retention summary: 50 text-to-image and 20 edit results.
[[nodiscard]] QJsonObject defaultRetentionSummary();

/// The history retention summary of a user record: its "history_retention_quota_summary", else
/// one built from the older totals-only "history_retention_summary", else the fallback when that
/// is usable, else the default.
[[nodiscard]] QJsonObject historyRetentionSummaryFromUser(const QJsonValue &user,
                                                          const std::optional<QJsonObject> &fallback = std::nullopt);

/// Whether the user may open the administration console: administrators, and users holding at
/// least one console permission or console menu.
[[nodiscard]] bool _hasSystemManagement(const QJsonObject &user);

/// The process-wide state that screens share. Built once by the program's entry (tests build
/// their own) and passed down by reference; it owns the one gateway client.
class SessionStore final : public QObject
{
    Q_OBJECT

public:
    /// `preferences` is the loaded preferences store; it must outlive the session store.
    explicit SessionStore(PreferencesStore &preferences, GatewayClient::Config clientConfig = {},
                          QObject *parent = nullptr);
    ~SessionStore() override;
    Q_DISABLE_COPY_MOVE(SessionStore)

    [[nodiscard]] PreferencesStore &sharedPrefs() const { return m_preferences; }
    /// The one gateway client, created at the first read.
    [[nodiscard]] GatewayClient &gatewayClient();

    /// The signed-in user's record, or none.
    Observable<std::optional<QJsonObject>> authStateProvider;
    /// The quota summary ("energy").
    Observable<QJsonObject> energyProvider{zeroQuotaSummary()};
    Observable<QJsonObject> historyRetentionProvider{defaultRetentionSummary()};
    /// The request-recovery worker's status text, or none.
    Observable<std::optional<QString>> imageRecoveryStatusProvider;

    /// Publishes a signed-in user: the record, its quota summary (which must be an object, else
    /// this throws LocalError and publishes nothing) and its retention summary.
    void publishSignedInUser(const QJsonObject &user);
    /// Applies an updated record of the signed-in user (after a profile change or a refresh): the
    /// record, its quota summary when it has one (the current one is kept otherwise) and its
    /// retention summary (the current one as fallback).
    void applyUpdatedUser(const QJsonObject &user);

    // --- image creation ------------------------------------------------------------------------

    /// What the gateway lets the user create: loading until readImageCapabilities() has fetched
    /// it, then the record or the failure ("读取图片参数失败。" or a more specific message).
    Observable<AsyncValue<ImageCapabilities>> imageCapabilitiesProvider;
    /// Fetches the capabilities unless they are held or being fetched since the last invalidation.
    /// Capabilities already held stay in use while they are fetched again and when that fails.
    void readImageCapabilities();
    /// Marks the held capabilities as outdated (an answer still on its way is ignored): the next
    /// read fetches them again. Tells imageCapabilitiesInvalidated().
    void invalidateImageCapabilities();
    /// The capabilities the screens work with: the gateway's last answer, else the built-in set.
    [[nodiscard]] ImageCapabilities imageCapabilitiesInUse() const;

    /// The mode the user picked in a creation screen, and the gateway's mode at that moment.
    Observable<std::optional<ImageMode>> selectedImageModeProvider;
    Observable<std::optional<ImageMode>> selectedImageModeBaseProvider;
    /// Records the user's pick of a mode, against the gateway's current mode.
    void pickImageMode(ImageMode mode, const ImageCapabilities &capabilities);
    /// The mode the next task uses. A pick made against a gateway mode that has changed since is
    /// forgotten (right after the current event, so observers are not re-entered).
    [[nodiscard]] ImageMode selectedImageMode(const ImageCapabilities &capabilities);

    /// The kind of the running task (one at a time in the whole application), and its progress.
    Observable<std::optional<ImageTaskKind>> activeImageTaskProvider;
    Observable<std::optional<ImageTaskProgress>> imageTaskProgressProvider;
    /// The task holders, created at the first read.
    [[nodiscard]] GenerateImagesNotifier &generateImagesProvider();
    [[nodiscard]] EditImagesNotifier &editImagesProvider();
    /// The resumption of a pending image request, created at the first read.
    [[nodiscard]] ImageRequestResumeJob &imageRequestResumeProvider();

    /// The local copies of the gateway's pictures, fetched through the client's downloads;
    /// created at the first read.
    [[nodiscard]] ImageCacheService &imageCache();

    /// Pictures the user picks (reference pictures, pasted sources), prepared for upload in the
    /// program's own folder; created at the first read.
    [[nodiscard]] PicturePreparation &picturePreparation();

    /// Removes `path`, a picture made by picturePreparation(), once no task may read it any more
    /// (at once when none runs, else when the running task has ended).
    void releasePreparedPicture(const QString &path);

    /// Tells imageTaskEnded(): the one report of a task's end, from the task holders and from the
    /// resumption of a pending request alike.
    void reportImageTaskEnded(const ImageTaskEnd &end);

    /// The desktop update service, created at the first read.
    [[nodiscard]] AppUpdateService &appUpdateProvider();

    // --- notifications ---------------------------------------------------------------------------

    /// The signed-in user's notification summary (the inbox answer of the profile's request, whose
    /// "unread_count" the "通知" badge shows): loading until the first answer, then the newest one.
    Observable<AsyncValue<QJsonObject>> notificationSummaryProvider;
    /// What keeps that summary current, created at the first read.
    [[nodiscard]] UnreadNotifications &unreadNotifications();

Q_SIGNALS:
    /// The held capabilities are outdated: a screen that shows them reads them again.
    void imageCapabilitiesInvalidated();
    /// A task of the signed-in user has ended (one started here or a resumed request).
    void imageTaskEnded(const kavrel::ImageTaskEnd &end);

private:
    QCoro::Task<void> fetchImageCapabilities(quint64 generation);
    void removeIdlePictures();

    PreferencesStore &m_preferences;
    GatewayClient::Config m_clientConfig;
    std::unique_ptr<GatewayClient> m_gatewayClient;
    // Declared after the client it downloads through, so that it goes first.
    std::unique_ptr<ImageCacheService> m_imageCache;
    std::unique_ptr<GenerateImagesNotifier> m_generateImages;
    std::unique_ptr<EditImagesNotifier> m_editImages;
    std::unique_ptr<ImageRequestResumeJob> m_imageRequestResume;
    std::unique_ptr<PicturePreparation> m_picturePreparation;
    std::unique_ptr<AppUpdateService> m_appUpdate;
    std::unique_ptr<UnreadNotifications> m_unreadNotifications;
    QStringList m_releasedPictures;
    bool m_capabilitiesRequested = false;
    quint64 m_capabilitiesGeneration = 0;
};

} // namespace kavrel
