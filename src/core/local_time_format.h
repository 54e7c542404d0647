#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kavrel {

/// Reads an ISO 8601 date ("2024-03-07") or date-time ("2024-03-07T18:30", with optional
/// seconds and fraction, "T" or a blank between date and time) and returns it in local time.
/// A "Z" or a ±hh:mm / ±hhmm / ±hh offset marks a UTC instant, which is converted; without one the
/// text already is local time; a date alone is its local midnight. Anything else gives none.
[[nodiscard]] std::optional<QDateTime> parseLocalDateTime(const QString &text);

/// A time stamp as the application shows it: "今天 09:05", "昨天 23:10", "03-07 18:30" within the
/// current year (future dates included), "2023-12-31 08:00" otherwise. A missing or unparsable
/// value gives the fallback.
[[nodiscard]] QString formatLocalTime(const QJsonValue &value, const QString &fallback = QStringLiteral("-"));

/// The same, judged against the given moment instead of the clock.
[[nodiscard]] QString formatLocalTime(const QJsonValue &value, const QDateTime &now,
                                      const QString &fallback = QStringLiteral("-"));

} // namespace kavrel
