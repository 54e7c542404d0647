#include "cli_session.h"

#include "api_error.h"
#include "gateway_exception.h"

#include <cstdio>

namespace kavrel::cli {

CliSession::CliSession(const QString &origin)
    : preferences(PreferencesStore::defaultFilePath()),
      client(
          [this](const std::optional<QString> &status) {
              if (status)
                  err << *status << Qt::endl;
          },
          GatewayClient::Config{origin, {}}),
      out(stdout), err(stderr)
{
    out.setEncoding(QStringConverter::Utf8);
    err.setEncoding(QStringConverter::Utf8);
}

int CliSession::fail(std::exception_ptr failure, const QString &fallback)
{
    err << friendlyError(failure, fallback) << Qt::endl;
    return ExitFailure;
}

QCoro::Task<QJsonObject> CliSession::restoreSession()
{
    client.init();
    try {
        co_return co_await client.checkAuth();
    } catch (const GatewayException &e) {
        // Only an explicit 401 ends the stored session; anything else keeps it for the next try.
        if (e.statusCode == 401)
            client.clearLocalSession();
        throw;
    }
}

} // namespace kavrel::cli
