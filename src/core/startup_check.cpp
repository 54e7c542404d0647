/*
 * Runs the start-up requests in order on the store's gateway client and publishes the user on
 * success. A std::exception at a step is logged and falls through to the signed-out ending.
 */
#include "startup_check.h"

#include "gateway_exception.h"
#include "logging.h"
#include "providers.h"

namespace kavrel {

QCoro::Task<_StartupResult> _checkSavedAuth(SessionStore &store)
{
    GatewayClient &client = store.gatewayClient();
    try {
        client.init();
        co_await client.bootstrap(); // only its failure matters here
        const QJsonObject user = co_await client.checkAuth();
        store.publishSignedInUser(user);
        co_return _StartupResult{true};
    } catch (const GatewayException &e) {
        // A failure without a status compares unequal to 401, so the local session stays and the
        // log prints 0.
        if (e.statusCode == 401)
            client.clearLocalSession();
        qCInfo(lcSession) << "no saved session restored; status" << e.statusCode.value_or(0);
    } catch (const std::exception &e) {
        qCInfo(lcSession) << "no saved session restored:" << e.what();
    }
    store.authStateProvider.set(std::nullopt);
    co_return _StartupResult{false};
}

} // namespace kavrel
