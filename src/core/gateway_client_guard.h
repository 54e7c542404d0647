#pragma once

// The request guard, a template, included at the end of gateway_client.h.

#include "api_error.h"

namespace kavrel {

template <typename T>
QCoro::Task<T> GatewayClient::_guard(QCoro::Task<T> action, QString context)
{
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(action);
            co_return;
        } else {
            co_return co_await std::move(action);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    throw gatewayException(failure, context);
}

} // namespace kavrel
