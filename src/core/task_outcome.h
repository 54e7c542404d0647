#pragma once

#include "api_error.h"

#include <QString>

#include <QCoroTask>

#include <optional>

namespace kavrel {

/// What a finished operation gave: its value, or the message to show for its failure.
template <typename T>
struct Outcome
{
    std::optional<T> value;
    QString failure;

    [[nodiscard]] bool ok() const { return value.has_value(); }
};

/// Awaits `task` (already started) and never throws: a failure becomes its user-facing message,
/// with `fallback` where the failure has none. Screens bind the result to themselves with
/// QCoro::connect, so a screen closed meanwhile is never called back.
template <typename T>
QCoro::Task<Outcome<T>> captureOutcome(QCoro::Task<T> task, QString fallback)
{
    Outcome<T> outcome;
    try {
        outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.failure = friendlyError(std::current_exception(), fallback);
    }
    co_return outcome;
}

} // namespace kavrel
