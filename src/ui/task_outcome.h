#pragma once

#include <QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace kavrel {

/// How a task ended: its value, or the failure it threw.
template <typename T>
struct Settled
{
    std::optional<T> value;
    std::exception_ptr failure;
};

template <>
struct Settled<void>
{
    std::exception_ptr failure;
};

/// Awaits `task` and reports its end without throwing, so that a widget can take the outcome in a
/// callback bound to itself (QCoro::connect), where a thrown failure would have nowhere to go.
template <typename T>
QCoro::Task<Settled<T>> settled(QCoro::Task<T> task)
{
    Settled<T> outcome;
    try {
        if constexpr (std::is_void_v<T>)
            co_await std::move(task);
        else
            outcome.value = co_await std::move(task);
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    co_return outcome;
}

} // namespace kavrel
