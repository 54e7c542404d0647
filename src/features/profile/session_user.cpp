/*
 * Lets a user record through only when the operation's starting user, the session's present user
 * and the record's own id are the same.
 */
#include "session_user.h"

#include "gateway_client.h"
#include "providers.h"
#include "value_parsers.h"

namespace kavrel {

std::optional<QString> sessionUserOf(SessionStore &store)
{
    return store.gatewayClient().sessionUserId();
}

bool applyUserFor(SessionStore &store, const std::optional<QString> &startedFor, const QJsonObject &user)
{
    // The first test matters when signed out: an empty `startedFor` would equal an empty session
    // user.
    if (!startedFor || sessionUserOf(store) != startedFor || textForm(user.value(QStringLiteral("id"))) != startedFor)
        return false;
    store.applyUpdatedUser(user);
    return true;
}

} // namespace kavrel
