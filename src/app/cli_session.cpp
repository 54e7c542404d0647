#include "cli_session.h"

#include "api_error.h"
#include "gateway_exception.h"

namespace kavrel::cli {

CliSession::CliSession(const QString &origin)
    : preferences(PreferencesStore::defaultFilePath()), store(preferences, GatewayClient::Config{origin, {}}),
      client(store.gatewayClient()), out(stdout), err(stderr)
{
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
    // The recovery worker's status texts are shown as they appear; its clearing is not.
    store.imageRecoveryStatusProvider.observe(&m_observerContext,
                                              [this](const std::optional<QString> &, const std::optional<QString> &status) {
                                                  if (status)
                                                      err << *status << Qt::endl;
                                              });
}

int CliSession::fail(std::exception_ptr failure, const QString &fallback)
{
    err << friendlyError(failure, fallback) << Qt::endl;
    return ExitFailure;
}

int CliSession::usage(const QString &why)
{
    err << why << Qt::endl;
    return ExitUsage;
}

QCoro::Task<QJsonObject> CliSession::restoreSession()
{
    client.init();
    QJsonObject user;
    try {
        user = co_await client.checkAuth();
    } catch (const GatewayException &e) {
        // Only an explicit 401 ends the stored session; anything else keeps it for the next try.
        if (e.statusCode == 401)
            client.clearLocalSession();
        throw;
    }
    store.publishSignedInUser(user);
    co_return user;
}

} // namespace kavrel::cli
