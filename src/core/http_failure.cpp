/*
 * Builds the HTTP layer's exception; its UTF-8 text comes from the member because the parameter is
 * already moved from.
 */
#include "http_failure.h"

namespace kavrel {

HttpFailure::HttpFailure(HttpFailureKind kind_, QString description_, std::optional<int> status_,
                         QJsonValue body_, QByteArray rawBody_)
    : kind(kind_), description(std::move(description_)), status(status_), body(std::move(body_)),
      rawBody(std::move(rawBody_)), m_utf8(description.toUtf8())
{
}

} // namespace kavrel
