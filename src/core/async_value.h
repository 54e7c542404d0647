#pragma once

#include <exception>
#include <optional>

namespace kavrel {

/// The state of a value that arrives asynchronously: loading, data, or the failure that
/// prevented it. Replaced whole, like every observable value.
template <typename T>
struct AsyncValue
{
    std::optional<T> data;
    std::exception_ptr error;

    [[nodiscard]] static AsyncValue loading() { return {}; }
    [[nodiscard]] static AsyncValue withData(T value) { return {std::move(value), nullptr}; }
    [[nodiscard]] static AsyncValue withError(std::exception_ptr failure) { return {std::nullopt, failure}; }

    [[nodiscard]] bool isLoading() const { return !data && !error; }
    [[nodiscard]] bool hasData() const { return data.has_value(); }
    [[nodiscard]] bool hasError() const { return error != nullptr; }
};

} // namespace kavrel
