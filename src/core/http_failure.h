#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <exception>
#include <optional>

namespace kavrel {

/// What went wrong in one HTTP exchange. The user-facing message rules read the kind first:
/// time-outs, unreachable gateways and cancellations have fixed messages, everything else is
/// judged by the response's status and body.
enum class HttpFailureKind {
    ConnectTimeout, ///< no connection within the connect time-out
    SendTimeout,    ///< the request body stalled while being sent
    ReceiveTimeout, ///< the answer did not begin, or stalled, within the receive time-out
    Cancelled,      ///< the request was cancelled by the application
    ConnectionError, ///< the gateway could not be reached, or the connection broke
    BadCertificate, ///< the TLS handshake failed on the certificate
    BadResponse,    ///< an answer arrived with a status outside 200..299 (or a refused redirect)
    Other,          ///< anything else
};

/// A failure of the HTTP layer. It carries the response, when there was one, so that callers
/// can read the gateway's error body (and, for image requests, the images it may still hold).
class HttpFailure final : public std::exception
{
public:
    HttpFailure(HttpFailureKind kind, QString description, std::optional<int> status = std::nullopt,
                QJsonValue body = QJsonValue(QJsonValue::Undefined), QByteArray rawBody = {});

    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }

    HttpFailureKind kind;
    /// Technical description for logs; never shown to the user.
    QString description;
    /// HTTP status of the response; none when no response arrived, or when a recovered answer
    /// reported a status that cannot be read.
    std::optional<int> status;
    /// The decoded response body: an object, an array, a text, another JSON scalar, or
    /// Undefined when there was no response or the body was empty.
    QJsonValue body;
    QByteArray rawBody;

    [[nodiscard]] bool hasResponse() const { return status.has_value(); }

private:
    QByteArray m_utf8;
};

} // namespace kavrel
