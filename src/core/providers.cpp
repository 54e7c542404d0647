/*
 * Holds the session state that screens share and derives small facts from a user's JSON record:
 * the history retention summary and whether the administration console may open. SessionStore
 * publishes values through observables and builds its services on first use, handing several of
 * them a reference to itself. Capabilities pass from the gateway client through
 * fetchImageCapabilities() into their holder, guarded by a request flag and a generation number.
 * Prepared pictures wait in a list until no image task runs. Signing in and later record changes
 * write the user first, then the quota, then the retention.
 */
#include "providers.h"

#include "api_error.h"
#include "gateway_exception.h"
#include "logging.h"
#include "picture_preparation.h"
#include "unread_notifications.h"
#include "value_parsers.h"

#include <QJsonArray>
#include <QTimer>

#include <utility>

namespace kavrel {

namespace {

// The three numbers are stored as given, with no check that remaining equals total minus used, so
// callers must pass a consistent set.
QJsonObject quotaEntry(qint64 total, qint64 used, qint64 remaining)
{
    return QJsonObject{{QStringLiteral("remaining"), remaining},
                       {QStringLiteral("total"), total},
                       {QStringLiteral("used"), used},
                       {QStringLiteral("is_unlimited"), false}};
}

// The total of the older retention form: the value's text read as a decimal integer, 0 when
// that fails (so 50.0 counts as 0).
qint64 retentionTotal(const QJsonValue &value)
{
    const std::optional<QString> text = textForm(value);
    if (!text)
        return 0;
    bool ok = false;
    // The whole text must be a number: "50" gives 50 and "50x" gives 0. A negative text such as
    // "-5" stays negative, so callers test for totals above zero.
    const qint64 total = text->trimmed().toLongLong(&ok);
    return ok ? total : 0;
}

// Both entries must be objects, yet one positive total is enough. The result of zeroQuotaSummary()
// therefore does not qualify, and historyRetentionSummaryFromUser() passes over it to the default.
bool isUsableSummary(const QJsonObject &summary)
{
    const QJsonValue generate = summary.value(QLatin1String("generate"));
    const QJsonValue edit = summary.value(QLatin1String("edit"));
    if (!generate.isObject() || !edit.isObject())
        return false;
    return retentionTotal(generate.toObject().value(QLatin1String("total"))) > 0 ||
           retentionTotal(edit.toObject().value(QLatin1String("total"))) > 0;
}

// A value that is not an array yields an empty list, so a missing "permissions" simply matches
// nothing.
QStringList textsOf(const QJsonValue &list)
{
    QStringList texts;
    for (const QJsonValue &item : list.toArray())
        texts << textOr(item);
    return texts;
}

} // namespace

QJsonObject zeroQuotaSummary()
{
    return QJsonObject{{QStringLiteral("generate"), quotaEntry(0, 0, 0)}, {QStringLiteral("edit"), quotaEntry(0, 0, 0)}};
}

QJsonObject defaultRetentionSummary()
{
    return QJsonObject{{QStringLiteral("generate"), quotaEntry(50, 0, 50)},
                       {QStringLiteral("edit"), quotaEntry(20, 0, 20)}};
}

QJsonObject historyRetentionSummaryFromUser(const QJsonValue &user, const std::optional<QJsonObject> &fallback)
{
    // Without a user record the fallback is not consulted, even when it is usable.
    if (!user.isObject())
        return defaultRetentionSummary();
    const QJsonObject record = user.toObject();
    const QJsonValue quotaForm = record.value(QLatin1String("history_retention_quota_summary"));
    // The newer form is returned as it came, without looking at its totals, so a summary of zeros
    // replaces the fallback too.
    if (quotaForm.isObject())
        return quotaForm.toObject();
    const QJsonValue totalsForm = record.value(QLatin1String("history_retention_summary"));
    if (totalsForm.isObject()) {
        const QJsonObject totals = totalsForm.toObject();
        // The older form carries totals only, so nothing counts as used and the full total
        // remains: 50 becomes total 50, used 0, remaining 50. A total of -5 stays -5, but its
        // remaining part is held at 0.
        const auto entry = [&](const QString &kind) {
            const qint64 total = retentionTotal(totals.value(kind));
            return quotaEntry(total, 0, total > 0 ? total : 0);
        };
        return QJsonObject{{QStringLiteral("generate"), entry(QStringLiteral("generate"))},
                           {QStringLiteral("edit"), entry(QStringLiteral("edit"))}};
    }
    // Reached only when the record has neither form as an object; the fallback is then preferred
    // as long as it still grants something.
    if (fallback && isUsableSummary(*fallback))
        return *fallback;
    return defaultRetentionSummary();
}

bool _hasSystemManagement(const QJsonObject &user)
{
    // A missing role, or one that is not an object, reads as an empty object, and the check goes
    // on to permissions and menus.
    if (textOr(user.value(QLatin1String("role")).toObject().value(QLatin1String("id"))) == QLatin1String("role_admin"))
        return true;

    static const QStringList consolePermissions{
        QStringLiteral("settings.view"), QStringLiteral("settings.manage"), QStringLiteral("user.view"),
        QStringLiteral("group.view"),    QStringLiteral("role.view"),       QStringLiteral("permission.view"),
        QStringLiteral("api_key.view"),  QStringLiteral("audit.view"),      QStringLiteral("feedback.view"),
        QStringLiteral("announcement.view")};
    const QStringList permissions = textsOf(user.value(QLatin1String("permissions")));
    // One match is enough, and names are compared exactly, including case. Adding a console page
    // means extending this list or the menu list below.
    for (const QString &permission : consolePermissions) {
        if (permissions.contains(permission))
            return true;
    }

    static const QStringList consoleMenus{QStringLiteral("settings"), QStringLiteral("users"),
                                          QStringLiteral("groups"),   QStringLiteral("roles"),
                                          QStringLiteral("permissions"), QStringLiteral("apiKeys"),
                                          QStringLiteral("audit"),    QStringLiteral("feedback"),
                                          QStringLiteral("announcements")};
    // Menu entries are objects recognised by their "key"; entries of another kind are read as
    // empty objects rather than stopping the loop.
    for (const QJsonValue &menu : user.value(QLatin1String("menus")).toArray()) {
        if (consoleMenus.contains(textOr(menu.toObject().value(QLatin1String("key")))))
            return true;
    }
    return false;
}

SessionStore::SessionStore(PreferencesStore &preferences, GatewayClient::Config clientConfig, QObject *parent)
    : QObject(parent), m_preferences(preferences), m_clientConfig(std::move(clientConfig))
{
    // The observer ignores its arguments because removeIdlePictures() reads the current task
    // itself: a change to a running task leaves the list alone, and a change to none empties it.
    activeImageTaskProvider.observe(this, [this](const auto &, const auto &) { removeIdlePictures(); });
}

// Defined here because the header only forward-declares PicturePreparation and
// UnreadNotifications, and destroying their unique_ptr members needs the complete types.
SessionStore::~SessionStore() = default;

ImageCacheService &SessionStore::imageCache()
{
    if (!m_imageCache) {
        // The lambda keeps a raw pointer. It stays valid because the client, once created, is not
        // replaced, and the member order destroys the cache before it.
        GatewayClient *client = &gatewayClient();
        m_imageCache = std::make_unique<ImageCacheService>(
            [client](QString url, QString path) { return client->downloadFile(std::move(url), std::move(path)); });
    }
    return *m_imageCache;
}

void SessionStore::releasePreparedPicture(const QString &path)
{
    // A path released twice while a task runs is kept once, so it is handed to release() a single
    // time.
    if (!m_releasedPictures.contains(path))
        m_releasedPictures.append(path);
    removeIdlePictures();
}

void SessionStore::removeIdlePictures()
{
    // A running edit may send its source again (a retried request reads the file anew).
    if (activeImageTaskProvider.value() || m_releasedPictures.isEmpty())
        return;
    // The list is emptied before the loop, so a path added during a release goes into a fresh list
    // instead of changing the one being walked.
    const QStringList paths = std::exchange(m_releasedPictures, {});
    for (const QString &path : paths)
        picturePreparation().release(path);
}

void SessionStore::reportImageTaskEnded(const ImageTaskEnd &end)
{
    Q_EMIT imageTaskEnded(end);
}

PicturePreparation &SessionStore::picturePreparation()
{
    if (!m_picturePreparation)
        m_picturePreparation = std::make_unique<PicturePreparation>();
    return *m_picturePreparation;
}

GatewayClient &SessionStore::gatewayClient()
{
    if (!m_gatewayClient) {
        // The copy leaves m_clientConfig as it was passed in. Its preferences pointer is
        // overwritten with the session's own store, whatever the caller had put there.
        GatewayClient::Config config = m_clientConfig;
        config.preferences = &m_preferences;
        m_gatewayClient = std::make_unique<GatewayClient>(
            [this](const std::optional<QString> &status) { imageRecoveryStatusProvider.set(status); }, config);
    }
    return *m_gatewayClient;
}

void SessionStore::publishSignedInUser(const QJsonObject &user)
{
    // The quota is checked before the first set() so that a bad record leaves the three holders
    // unchanged; moving this below them would publish half a sign-in.
    const QJsonValue quota = user.value(QLatin1String("quota_summary"));
    if (!quota.isObject())
        throw LocalError(QString());
    authStateProvider.set(user);
    energyProvider.set(quota.toObject());
    historyRetentionProvider.set(historyRetentionSummaryFromUser(user, historyRetentionProvider.value()));
}

void SessionStore::applyUpdatedUser(const QJsonObject &user)
{
    authStateProvider.set(user);
    const QJsonValue quota = user.value(QLatin1String("quota_summary"));
    // Unlike publishSignedInUser(), a record without a quota object is accepted here, and the
    // energy shown so far remains.
    if (quota.isObject())
        energyProvider.set(quota.toObject());
    historyRetentionProvider.set(historyRetentionSummaryFromUser(user, historyRetentionProvider.value()));
}

AppUpdateService &SessionStore::appUpdateProvider()
{
    if (!m_appUpdate)
        m_appUpdate = std::make_unique<AppUpdateService>();
    return *m_appUpdate;
}

UnreadNotifications &SessionStore::unreadNotifications()
{
    if (!m_unreadNotifications)
        m_unreadNotifications = std::make_unique<UnreadNotifications>(*this);
    return *m_unreadNotifications;
}

void SessionStore::readImageCapabilities()
{
    if (m_capabilitiesRequested)
        return;
    // Set before the fetch starts, so further calls meanwhile return at once. A failed read does
    // not clear it: only invalidateImageCapabilities() permits another attempt.
    m_capabilitiesRequested = true;
    // Capabilities already held stay in use while they are read again, so that the screens do not
    // jump to the built-in set and back; without any (before the first answer, or after a failed
    // first read) the holder shows the read.
    const AsyncValue<ImageCapabilities> &held = imageCapabilitiesProvider.value();
    // Only a held failure gets past this test; it is replaced by loading so that the new attempt
    // is visible.
    if (!held.hasData() && !held.isLoading())
        imageCapabilitiesProvider.set(AsyncValue<ImageCapabilities>::loading());
    QCoro::connect(fetchImageCapabilities(m_capabilitiesGeneration), this, [] {});
}

void SessionStore::invalidateImageCapabilities()
{
    // The flag and the generation change before the signal, because a directly connected slot may
    // call readImageCapabilities() at once and must start a new fetch. A fetch begun at generation
    // 0 then finds 1 on its return and drops its answer.
    m_capabilitiesRequested = false;
    ++m_capabilitiesGeneration;
    Q_EMIT imageCapabilitiesInvalidated();
}

QCoro::Task<void> SessionStore::fetchImageCapabilities(quint64 generation)
{
    GatewayClient &client = gatewayClient();
    // Remembered before the wait, since another user may have signed in by the time the answer
    // arrives.
    const std::optional<QString> user = client.sessionUserId();
    AsyncValue<ImageCapabilities> result;
    try {
        // Parsing sits inside the try as well, so an exception from fromJson() becomes a held
        // error just like a failed request.
        result = AsyncValue<ImageCapabilities>::withData(ImageCapabilities::fromJson(co_await client.imageCapabilities()));
    } catch (...) {
        result = AsyncValue<ImageCapabilities>::withError(
            std::make_exception_ptr(gatewayException(std::current_exception(), QStringLiteral("读取图片参数失败。"))));
    }
    // An answer that was invalidated on its way, or that belongs to another user, is not kept.
    if (generation != m_capabilitiesGeneration || client.sessionUserId() != user)
        co_return;
    // A failed read again keeps the last answer in use: it is still the best knowledge there is.
    if (result.hasError() && imageCapabilitiesProvider.value().hasData()) {
        qCWarning(lcSession) << "the image capabilities could not be read again; the last ones stay in use:"
                             << friendlyError(result.error);
        co_return;
    }
    imageCapabilitiesProvider.set(std::move(result));
}

ImageCapabilities SessionStore::imageCapabilitiesInUse() const
{
    const AsyncValue<ImageCapabilities> &held = imageCapabilitiesProvider.value();
    // While the first read is loading or has failed there is no data, and the built-in set is
    // returned. The result is a copy, unaffected by later answers.
    return held.data ? *held.data : ImageCapabilities::builtIn();
}

void SessionStore::pickImageMode(ImageMode mode, const ImageCapabilities &capabilities)
{
    // The base goes first: an observer of the pick reads the mode at once, and a pick beside an old
    // base would read as outdated (and be forgotten).
    selectedImageModeBaseProvider.set(capabilities.imageModes.current);
    selectedImageModeProvider.set(mode);
}

ImageMode SessionStore::selectedImageMode(const ImageCapabilities &capabilities)
{
    // The pick, the gateway mode it was made against and the mode in the user's record are weighed
    // together; this method only adds the forgetting of an outdated pick.
    const SelectedImageMode selected =
        _selectedImageMode(capabilities.imageModes, selectedImageModeProvider.value(),
                           selectedImageModeBaseProvider.value(), imageModeFromUser(authStateProvider.value()));
    if (selected.pickOutdated) {
        // The returned mode is already decided, so clearing can wait for the event loop. With this
        // as context, the timer does nothing once the store is gone. The pick is cleared before
        // its base, so no observer sees a pick whose base is missing.
        QTimer::singleShot(0, this, [this] {
            selectedImageModeProvider.set(std::nullopt);
            selectedImageModeBaseProvider.set(std::nullopt);
        });
    }
    return selected.mode;
}

// The holder is created once and kept for the store's lifetime, so callers may keep the reference
// as long as the store lives. It receives the store itself, as do the edit holder and the
// resumption job.
GenerateImagesNotifier &SessionStore::generateImagesProvider()
{
    if (!m_generateImages)
        m_generateImages = std::make_unique<GenerateImagesNotifier>(*this);
    return *m_generateImages;
}

EditImagesNotifier &SessionStore::editImagesProvider()
{
    if (!m_editImages)
        m_editImages = std::make_unique<EditImagesNotifier>(*this);
    return *m_editImages;
}

ImageRequestResumeJob &SessionStore::imageRequestResumeProvider()
{
    if (!m_imageRequestResume)
        m_imageRequestResume = std::make_unique<ImageRequestResumeJob>(*this);
    return *m_imageRequestResume;
}

} // namespace kavrel
