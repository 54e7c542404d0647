#pragma once

#include "cli_session.h"

namespace kavrel::cli {

/// Restores the sign-in and checks in for today unless that is done already (then nothing is
/// sent). Prints {"generate":G,"edit":E,"new":true|false} with the day's reward; standard error
/// gets "今日已签到" or the notice of a new check-in.
QCoro::Task<int> checkIn(CliSession &session);

/// Restores the sign-in and prints {"points":N,"today_delta":D,"timezone_mode":M}, then each of
/// today's point events as one line of compact JSON, as the gateway sent it.
QCoro::Task<int> showPoints(CliSession &session);

} // namespace kavrel::cli
