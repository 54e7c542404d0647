#pragma once

#include "gateway_exception.h"
#include "http_failure.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QString>

#include <exception>
#include <optional>

namespace kavrel {

/// The user-facing text of any failure: a GatewayException gives its message, an HTTP failure is
/// judged by its kind, status and error body, and any other error by its own text (after the
/// known English and Chinese phrases are replaced by fixed wording). Never fails; a failure
/// without usable text gives the fallback.
[[nodiscard]] QString friendlyError(std::exception_ptr failure,
                                    const QString &fallback = QStringLiteral("操作失败，请稍后重试。"));

/// The same for an exception already caught by reference.
[[nodiscard]] QString friendlyError(const std::exception &failure,
                                    const QString &fallback = QStringLiteral("操作失败，请稍后重试。"));

/// The one place where a failure becomes the GatewayException that leaves the gateway client.
/// A GatewayException is returned unchanged; otherwise the message is friendlyError(failure,
/// fallback) and the status code is the HTTP status when the failure carries a response.
[[nodiscard]] GatewayException gatewayException(std::exception_ptr failure, const QString &fallback);

namespace detail {

// Internal steps of friendlyError, declared here so that the tests can reach them.

QString _messageFromDio(const HttpFailure &failure, const QString &fallback);
std::optional<QString> _extractDetail(const QJsonValue &body);
QString _polishMessage(const QString &text, const QString &fallback);
std::optional<QString> _providerMessage(const QString &lowered);
const QRegularExpression &_minLengthPattern();
const QRegularExpression &_maxLengthPattern();

} // namespace detail

} // namespace kavrel
