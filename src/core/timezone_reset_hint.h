#pragma once

#include "json_body.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace kavrel {

/// The line under a daily allowance that tells when it resets next: "下次重置：01-03 00:00" from
/// the answer's "next_reset_at" (or "next_reset_time"), the text itself when it is not a time,
/// and otherwise the daily rule ("每日重置：本地时间 00:00" for "timezone_mode" local, else the
/// local clock time of UTC midnight).
[[nodiscard]] QString resetHintFromResponse(const QJsonObject &response);

/// "每日重置：本地时间 " and the local clock time of the next UTC midnight (08:00 at UTC+8).
[[nodiscard]] QString utcMidnightLocalResetHint();

/// The same, for the given current instant.
[[nodiscard]] QString utcMidnightLocalResetHint(const QDateTime &now);

/// The local time-zone pair sent with every request about daily allowances, in this order:
/// "timezone" (the zone name the system reports for the current moment) and
/// "timezone_offset_minutes" (current offset from UTC in whole minutes, positive east).
[[nodiscard]] OrderedFields timezoneParameters();

} // namespace kavrel
