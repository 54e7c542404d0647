#pragma once

#include <QString>

#include <exception>
#include <optional>

namespace kavrel {

/// The one error type that leaves the gateway client: a message fit to show to the user
/// unchanged, and the HTTP status of the failed response when there was one.
class GatewayException final : public std::exception
{
public:
    GatewayException(QString message, std::optional<int> statusCode = std::nullopt);

    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }

    QString message;
    std::optional<int> statusCode;

private:
    QByteArray m_utf8;
};

/// An error raised by the application itself. Its text is shown to the user (after the
/// message rules), so it is usually a Chinese sentence; an empty text shows the caller's fallback.
class LocalError final : public std::exception
{
public:
    explicit LocalError(QString text);

    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }
    [[nodiscard]] const QString &text() const { return m_text; }

private:
    QString m_text;
    QByteArray m_utf8;
};

} // namespace kavrel
