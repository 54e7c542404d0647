#pragma once

#include "blocking_wait.h"
#include "gateway_exception.h"

#include <optional>

namespace kavrel::test {

/// Runs `task` to its end and returns the GatewayException it failed with, or none when it
/// succeeded. Any other exception escapes, so a test sees it as the fault it is.
template <typename T>
std::optional<GatewayException> failureOf(QCoro::Task<T> task)
{
    try {
        blockingWait(std::move(task));
    } catch (const GatewayException &e) {
        return e;
    }
    return std::nullopt;
}

} // namespace kavrel::test
