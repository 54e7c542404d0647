/*
 * Encodes each error's text as UTF-8 at construction, so what() returns a pointer without
 * allocating.
 */
#include "gateway_exception.h"

namespace kavrel {

GatewayException::GatewayException(QString message_, std::optional<int> statusCode_)
    : message(std::move(message_)), statusCode(statusCode_), m_utf8(message.toUtf8())
{
}

LocalError::LocalError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}

} // namespace kavrel
