/*
 * Fetches the level rewards and sends claims for the signed-in user, reporting state through
 * changed() and messages through centerNotice(). Each request remembers the user it started for,
 * and its answer is shown only if that user is still current. A successful claim ends in a new
 * load, so the list comes from the gateway.
 */
#include "level_rewards_controller.h"

#include "api_error.h"
#include "gateway_client.h"
#include "providers.h"
#include "session_user.h"
#include "task_outcome.h"
#include "value_parsers.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

LevelRewardsController::LevelRewardsController(SessionStore &store, QObject *parent)
    : QObject(parent), m_store(store)
{
}

void LevelRewardsController::load()
{
    // A later load makes earlier answers stale: after two calls the counter is 2, and the answer
    // that captured 1 is dropped even if it arrives last.
    const quint64 generation = ++m_generation;
    const std::optional<QString> startedFor = sessionUserOf(m_store);
    m_rewards = AsyncValue<QJsonObject>::loading();
    Q_EMIT changed();
    QCoro::connect(settled(m_store.gatewayClient().getLevelRewards()), this,
                   [this, generation, startedFor](const Settled<QJsonObject> &outcome) {
                       if (generation != m_generation || sessionUserOf(m_store) != startedFor)
                           return;
                       m_rewards = outcome.failure ? AsyncValue<QJsonObject>::withError(outcome.failure)
                                                   : AsyncValue<QJsonObject>::withData(*outcome.value);
                       Q_EMIT changed();
                   });
}

void LevelRewardsController::_claim(int level)
{
    if (m_claimingLevels.contains(level))
        return;
    m_claimingLevels.insert(level); // before the request: a second press in this turn finds it
    Q_EMIT changed();
    const std::optional<QString> startedFor = sessionUserOf(m_store);
    QCoro::connect(settled(m_store.gatewayClient().claimLevelReward(level)), this,
                   [this, level, startedFor](const Settled<QJsonObject> &outcome) {
                       // Released before the checks below, so the level does not stay busy after a
                       // failure or a change of user.
                       m_claimingLevels.remove(level);
                       Q_EMIT changed();
                       // The test for no user is needed as well: two empty optionals compare
                       // equal, so a claim begun while signed out would otherwise pass.
                       if (!startedFor || sessionUserOf(m_store) != startedFor)
                           return; // signed out meanwhile: nothing to show to anyone
                       if (outcome.failure) {
                           Q_EMIT centerNotice(friendlyError(outcome.failure, u"领取等级奖励失败。"_s));
                           return;
                       }
                       // The reward adds history retention: when the answer brings the updated
                       // user, the profile's chips follow at once.
                       const QJsonValue user = outcome.value->value("user"_L1);
                       if (user.isObject())
                           applyUserFor(m_store, startedFor, user.toObject());
                       // A code of blanks alone counts as none after trimming, and the clipboard
                       // is then left untouched.
                       const QString code = textOr(outcome.value->value("invitation_code"_L1)).trimmed();
                       if (!code.isEmpty()) {
                           QGuiApplication::clipboard()->setText(code);
                           Q_EMIT centerNotice(u"邀请码已领取并复制"_s);
                       } else {
                           Q_EMIT centerNotice(u"等级奖励已领取"_s);
                       }
                       // Reached on success only; after a failure the list shown stays as it was.
                       load();
                   });
}

void LevelRewardsController::copyCode(const QString &code)
{
    if (code.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(code);
    Q_EMIT centerNotice(u"邀请码已复制"_s);
}

} // namespace kavrel
