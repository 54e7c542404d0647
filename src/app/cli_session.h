#pragma once

#include "gateway_client.h"
#include "preferences_store.h"

#include <QTextStream>

#include <QCoroTask>

#include <exception>

namespace kavrel::cli {

/// Exit statuses every command keeps, so that scripts can rely on them.
enum ExitStatus : int { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

/// What a command works with: the shared preferences and session, the gateway client, and the
/// two output streams (results on standard output, everything else on standard error).
class CliSession final
{
public:
    explicit CliSession(const QString &origin);
    Q_DISABLE_COPY_MOVE(CliSession)

    PreferencesStore preferences;
    GatewayClient client;
    QTextStream out;
    QTextStream err;

    /// Prints the user-facing text of `failure` (with the operation's fallback) as the last line
    /// of standard error and returns ExitFailure.
    int fail(std::exception_ptr failure, const QString &fallback);

    /// Restores the saved session the way the desktop program does at start: init, then the
    /// signed-in user's record. A 401 forgets the stored session. Throws on failure.
    QCoro::Task<QJsonObject> restoreSession();
};

} // namespace kavrel::cli
