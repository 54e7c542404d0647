#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace kavrel {

/// Lenient truth value: a JSON boolean is itself; a number is true unless it is zero; anything
/// else is true exactly when its trimmed, lower-cased text form is "1", "true" or "yes".
[[nodiscard]] bool boolish(const QJsonValue &value);

/// The text form of a loosely typed value: none for null and undefined; texts as they are;
/// integral numbers without a decimal part ("50"), other numbers in their shortest decimal form;
/// booleans as "true"/"false"; objects and arrays as compact JSON.
[[nodiscard]] std::optional<QString> textForm(const QJsonValue &value);

/// The text form of the value, or the fallback when it has none.
[[nodiscard]] QString textOr(const QJsonValue &value, const QString &fallback = {});

/// The value read as a decimal integer: its text form, trimmed, must be an integer ("42",
/// " -7 ", or the JSON number 42). Texts such as "50.0" or "12abc" give none.
[[nodiscard]] std::optional<qint64> intFromText(const QJsonValue &value);

} // namespace kavrel
