/*
 * Holds the tab selection and turns session events into calls on the session store. The
 * constructor subscribes to the auth state, whose changes refresh the image settings and the
 * retention summary; window activity and tab selection come in from the home screen. Tabs learn of
 * a new selection through counters, and select() updates its state and the counters before it
 * emits its signal.
 */
#include "home_controller.h"

#include "gateway_client.h"
#include "providers.h"
#include "unread_notifications.h"
#include "value_parsers.h"

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

HomeController::HomeController(SessionStore &store, QObject *parent) : QObject(parent), m_store(store)
{
    store.authStateProvider.observe(this, [this](const std::optional<QJsonObject> &previous,
                                                 const std::optional<QJsonObject> &current) {
        userChanged(previous, current);
    });
}

void HomeController::userChanged(const std::optional<QJsonObject> &previous, const std::optional<QJsonObject> &current)
{
    // Without a current record the earlier pick and summary stay as they are.
    if (!current)
        return;
    const auto modeChanged = [&](QLatin1String key) {
        return textForm(previous->value(key)) != textForm(current->value(key));
    };
    // The check for a missing previous record comes first because modeChanged dereferences it.
    if (!previous || modeChanged("image_mode"_L1) || modeChanged("effective_image_mode"_L1)) {
        m_store.selectedImageModeProvider.set(std::nullopt);
        m_store.selectedImageModeBaseProvider.set(std::nullopt);
        m_store.invalidateImageCapabilities();
    }
    m_store.historyRetentionProvider.set(historyRetentionSummaryFromUser(*current, m_store.historyRetentionProvider.value()));
}

void HomeController::applicationResumed()
{
    m_store.invalidateImageCapabilities();
    if (m_store.gatewayClient().sessionUserId())
        m_store.unreadNotifications().refreshQuietly();
    if (!m_store.activeImageTaskProvider.value())
        resumeImageRequests();
}

void HomeController::setWindowActive(bool active)
{
    m_store.unreadNotifications().setWindowActive(active);
}

void HomeController::resumeImageRequests()
{
    ImageRequestResumeJob &job = m_store.imageRequestResumeProvider();
    job.invalidate();
    job.read();
}

bool HomeController::select(int index)
{
    // The false return lets the caller restore its marking without a signal or a refresh.
    if (index < 0 || index >= tabCount || index == m_selected)
        return false;
    if (index == materializeTab || index == recallTab)
        m_store.invalidateImageCapabilities();
    m_selected = index;
    m_visited.insert(index);
    switch (index) {
    case galleryTab:
        // Counting up gives a new value at each selection, 0 to 1 and then 2, where a flag would
        // stay set.
        galleryRefresh.set(galleryRefresh.value() + 1);
        break;
    case compendiumTab:
        historyRefresh.set(historyRefresh.value() + 1);
        break;
    case profileTab:
        profileRefresh.set(profileRefresh.value() + 1);
        break;
    default:
        break;
    }
    Q_EMIT selectedChanged(index);
    return true;
}

} // namespace kavrel
