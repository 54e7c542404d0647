#pragma once

#include "gateway_client.h"
#include "preferences_store.h"
#include "providers.h"

#include <QObject>
#include <QTextStream>

#include <QCoroTask>

#include <exception>

namespace kavrel::cli {

/// Exit statuses every command keeps, so that scripts can rely on them.
enum ExitStatus : int { ExitOk = 0, ExitFailure = 1, ExitUsage = 2 };

/// What a command works with: the shared preferences and session, the session state store with
/// its gateway client and image task holders, and the two output streams (results on standard
/// output, everything else on standard error).
class CliSession final
{
public:
    explicit CliSession(const QString &origin);
    Q_DISABLE_COPY_MOVE(CliSession)

    PreferencesStore preferences;
    SessionStore store;
    GatewayClient &client;
    QTextStream out;
    QTextStream err;

    /// Prints the user-facing text of `failure` (with the operation's fallback) as the last line
    /// of standard error and returns ExitFailure.
    int fail(std::exception_ptr failure, const QString &fallback);
    /// Prints why the command line cannot be run as it stands and returns ExitUsage.
    int usage(const QString &why);

    /// Restores the saved session the way the desktop program does at start: init, then the
    /// signed-in user's record, which is published to the store (user, quota, retention). A 401
    /// forgets the stored session. Throws on failure.
    QCoro::Task<QJsonObject> restoreSession();

private:
    /// Binds the store's observers to the life of this session.
    QObject m_observerContext;
};

} // namespace kavrel::cli
