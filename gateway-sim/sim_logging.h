#pragma once

#include <QLoggingCategory>

namespace kavrel::sim {

/// The local gateway's log: mail codes at info level, one line per request at debug level
/// (QT_LOGGING_RULES="kavrel.sim.debug=true"). Passwords, tokens and bodies are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcSim)

} // namespace kavrel::sim
