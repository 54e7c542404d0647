#include "rewards_controller.h"

#include "api_error.h"
#include "gateway_client.h"
#include "providers.h"
#include "reward_readers.h"
#include "session_user.h"
#include "task_outcome.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

/// Keeps the value on screen while a newer one is fetched; a failure gives way to the waiting state.
AsyncValue<QJsonObject> restarted(const AsyncValue<QJsonObject> &current)
{
    return current.hasData() ? current : AsyncValue<QJsonObject>::loading();
}

} // namespace

RewardsController::RewardsController(SessionStore &store, QObject *parent) : QObject(parent), m_store(store) {}

void RewardsController::setFlag(bool &flag, bool value)
{
    if (flag == value)
        return;
    flag = value;
    Q_EMIT changed();
}

QCoro::Task<Settled<void>> RewardsController::restartStatuses()
{
    // Both requests start before either is awaited.
    QCoro::Task<Settled<void>> checkIn = fetchCheckInStatus();
    QCoro::Task<Settled<void>> draw = fetchDrawStatus();
    const Settled<void> first = co_await std::move(checkIn);
    const Settled<void> second = co_await std::move(draw);
    co_return first.failure ? first : second;
}

void RewardsController::reloadDrawStatus()
{
    QCoro::connect(fetchDrawStatus(), this, [](const Settled<void> &) {});
}

QCoro::Task<Settled<void>> RewardsController::fetchCheckInStatus()
{
    const quint64 generation = ++m_checkInGeneration;
    SessionStore &store = m_store;
    const std::optional<QString> startedFor = sessionUserOf(store);
    m_checkInStatus = restarted(m_checkInStatus);
    Q_EMIT changed();
    const QPointer<RewardsController> self(this);
    const Settled<QJsonObject> outcome = co_await settled(store.gatewayClient().getDailyCheckInStatus());
    // Only the newest request of the user it started for is shown.
    if (self && generation == m_checkInGeneration && sessionUserOf(store) == startedFor) {
        m_checkInStatus = outcome.failure ? AsyncValue<QJsonObject>::withError(outcome.failure)
                                          : AsyncValue<QJsonObject>::withData(*outcome.value);
        Q_EMIT changed();
    }
    co_return Settled<void>{outcome.failure};
}

QCoro::Task<Settled<void>> RewardsController::fetchDrawStatus()
{
    const quint64 generation = ++m_drawGeneration;
    SessionStore &store = m_store;
    const std::optional<QString> startedFor = sessionUserOf(store);
    m_drawStatus = restarted(m_drawStatus);
    Q_EMIT changed();
    const QPointer<RewardsController> self(this);
    const Settled<QJsonObject> outcome = co_await settled(store.gatewayClient().getDailyImageDrawStatus());
    if (self && generation == m_drawGeneration && sessionUserOf(store) == startedFor) {
        m_drawStatus = outcome.failure ? AsyncValue<QJsonObject>::withError(outcome.failure)
                                       : AsyncValue<QJsonObject>::withData(*outcome.value);
        Q_EMIT changed();
    }
    co_return Settled<void>{outcome.failure};
}

void RewardsController::_dailyCheckIn()
{
    if (m_checkingIn)
        return;
    setFlag(m_checkingIn, true); // before the request: a second press in this turn finds it set
    const std::optional<QString> startedFor = sessionUserOf(m_store);
    QCoro::connect(settled(m_store.gatewayClient().performDailyCheckIn()), this,
                   [this, startedFor](const Settled<QJsonObject> &outcome) {
                       setFlag(m_checkingIn, false);
                       if (!startedFor || sessionUserOf(m_store) != startedFor)
                           return; // signed out meanwhile: the answer belongs to nobody now
                       if (outcome.failure) {
                           Q_EMIT bottomNotice(friendlyError(outcome.failure, u"签到失败。"_s));
                           return;
                       }
                       // Without a "user" the record and both summaries stay as they are; the
                       // statuses are fetched again all the same.
                       const QJsonValue user = outcome.value->value("user"_L1);
                       if (user.isObject())
                           applyUserFor(m_store, startedFor, user.toObject());
                       Q_EMIT checkedIn();
                       Q_EMIT centerNotice(checkInNotice(*outcome.value));
                   });
}

QCoro::Task<std::optional<QJsonObject>> RewardsController::_drawDailyImage()
{
    if (m_drawing)
        co_return std::nullopt;
    setFlag(m_drawing, true); // before the request: a second press in this turn finds it set
    const QPointer<RewardsController> self(this);
    const std::optional<QString> startedFor = sessionUserOf(m_store);
    SessionStore &store = m_store;
    const Settled<QJsonObject> outcome = co_await settled(store.gatewayClient().performDailyImageDraw());
    if (!self)
        co_return std::nullopt;
    setFlag(m_drawing, false);
    if (!startedFor || sessionUserOf(m_store) != startedFor)
        co_return std::nullopt;
    if (outcome.failure) {
        Q_EMIT bottomNotice(friendlyError(outcome.failure, u"抽取每日一图失败。"_s));
        co_return std::nullopt;
    }
    const QJsonObject status = outcome.value->value("status"_L1).toObject();
    ++m_drawGeneration; // a status request still on its way is older than this answer
    m_drawStatus = AsyncValue<QJsonObject>::withData(status);
    Q_EMIT changed();
    co_return status;
}

} // namespace kavrel
