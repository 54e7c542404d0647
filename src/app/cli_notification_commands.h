#pragma once

#include "cli_session.h"

namespace kavrel::cli {

/// Restores the sign-in and prints the user's notifications (up to 80, all or only the unread
/// ones), each as one line of compact JSON in the gateway's order; nothing is marked read.
QCoro::Task<int> listNotifications(CliSession &session, bool unreadOnly);

} // namespace kavrel::cli
