#pragma once

#include <QCoroTask>

namespace kavrel {

class SessionStore;

/// The outcome of the saved-session check at start.
struct _StartupResult
{
    bool authenticated = false;
};

/// Restores a saved session: init, bootstrap, the signed-in user's record, then the shared
/// records. Never fails: any failure gives "not authenticated" with the auth state cleared, and
/// only a 401 discards the stored cookies (a gateway that is down keeps them for the next start).
QCoro::Task<_StartupResult> _checkSavedAuth(SessionStore &store);

} // namespace kavrel
