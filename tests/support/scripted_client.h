#pragma once

#include "gateway_client.h"
#include "scripted_gateway.h"

#include <QTemporaryDir>

#include <memory>

namespace kavrel::test {

/// A scripted gateway and a gateway client talking to it, with a scratch folder for the client's
/// cookies and whatever else a test writes: what the tests of one endpoint family start from.
struct ScriptedClient
{
    QTemporaryDir dir;
    ScriptedGateway gateway;
    std::unique_ptr<GatewayClient> client;

    /// Starts the gateway and the client; false when either fails.
    [[nodiscard]] bool start()
    {
        if (!dir.isValid() || !gateway.listen())
            return false;
        client = std::make_unique<GatewayClient>(
            nullptr, GatewayClient::Config{gateway.origin(), dir.filePath(QStringLiteral(".cookies"))});
        client->init();
        return true;
    }
};

} // namespace kavrel::test
