#pragma once

#include "cli_session.h"

#include <QTextStream>

namespace kavrel::cli {

/// Signs in with `identifier` and the password read from the first line of `passwordInput`,
/// exactly as the login screen does, and prints the user's display name.
QCoro::Task<int> login(CliSession &session, QString identifier, QTextStream &passwordInput);
/// Prints the signed-in user's record as one line of compact JSON.
QCoro::Task<int> whoami(CliSession &session);
/// Signs out.
QCoro::Task<int> logout(CliSession &session);

} // namespace kavrel::cli
