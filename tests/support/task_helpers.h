#pragma once

#include "blocking_wait.h"
#include "gateway_client.h"
#include "gateway_exception.h"
#include "persistent_cookie_jar.h"

#include <QNetworkReply>
#include <QTest>

#include <optional>

namespace kavrel::test {

/// Runs `task` to its end and returns the GatewayException it failed with, or none when it
/// succeeded. Any other exception escapes, so a test sees it as the fault it is.
template <typename T>
std::optional<GatewayException> failureOf(QCoro::Task<T> task)
{
    try {
        blockingWait(std::move(task));
    } catch (const GatewayException &e) {
        return e;
    }
    return std::nullopt;
}

/// Waits until `client` has no request in flight. A test that ends while a screen's request is
/// still travelling would destroy the network manager under the coroutines awaiting it, and they
/// would never finish (LeakSanitizer reports their frames).
[[nodiscard]] inline bool waitForRequestsSettled(const GatewayClient &client, int timeoutMs = 5000)
{
    // The manager owns the cookie jar and every reply it made (those sent once come from managers
    // of their own, its children); a finished reply is deleted later.
    const QObject *network = client.cookieJar()->parent();
    return QTest::qWaitFor([network] { return network->findChildren<QNetworkReply *>().isEmpty(); }, timeoutMs);
}

} // namespace kavrel::test
