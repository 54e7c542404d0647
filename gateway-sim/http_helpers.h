#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kavrel::sim {

class LaterAnswer;

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

/// One request as the route handlers see it: copied out of the HTTP server's own request object,
/// so that it may outlive the server's handler call.
struct SimRequest
{
    QByteArray method; ///< "GET", "POST", ...
    QString path;      ///< decoded path, without the query
    QString rawPath;   ///< the path as sent, still percent-encoded
    QUrlQuery query;
    HeaderList headers;
    QByteArray body;
    QHash<QString, QString> pathParams; ///< values of the "{name}" segments of the matched route

    /// Header value by case-insensitive name; empty when absent.
    [[nodiscard]] QByteArray header(const QByteArray &name) const;
    /// Value of the named cookie from the Cookie header; empty when absent.
    [[nodiscard]] QString cookie(const QByteArray &name) const;
};

/// One answer, written to the connection as it stands.
struct SimResponse
{
    int status = 200;
    HeaderList headers;
    QByteArray body;
    /// Set: the answer comes later, through this (slow work); status, headers and body are unused.
    std::shared_ptr<LaterAnswer> later;
    /// True: the connection is closed without any answer (a scripted fault).
    bool dropConnection = false;
    /// No Content-Length header: the end of the connection ends the body.
    bool withoutLength = false;
    /// The connection closes after this many bytes of the body, as if it broke; -1 sends it all.
    qsizetype cutAfter = -1;
    /// With both set, the body goes out in pieces of `paceBytes`, one every `paceInterval`.
    qsizetype paceBytes = 0;
    std::chrono::milliseconds paceInterval{0};

    SimResponse &withHeader(const QByteArray &name, const QByteArray &value);
};

/// An answer given after the handler returned: the handler keeps it, returns laterResponse() of
/// it, and completes it once the outcome is known. Only the first completion counts; when the
/// client has gone by then, nothing is written.
class LaterAnswer final
{
public:
    using Sink = std::function<void(const SimResponse &)>;

    void complete(const SimResponse &response);
    /// Where the answer goes (set by the server). An answer already complete goes there at once.
    void setSink(Sink sink);

private:
    std::optional<SimResponse> m_response;
    Sink m_sink;
    bool m_delivered = false;

    void deliverIfReady();
};

/// The answer that `later` will give.
[[nodiscard]] SimResponse laterResponse(std::shared_ptr<LaterAnswer> later);
/// No answer at all: the connection is closed.
[[nodiscard]] SimResponse droppedConnection();

/// A JSON answer (objects, arrays and scalars alike).
[[nodiscard]] SimResponse jsonResponse(const QJsonValue &value, int status = 200);
/// {"ok": true} plus the given keys.
[[nodiscard]] SimResponse okResponse(const QJsonObject &extra = {});
/// {"detail": detail} with the given status.
[[nodiscard]] SimResponse errorResponse(int status, const QString &detail);
/// 401 {"detail": "登录已失效，请重新登录。"}: no session, or one that ended or expired.
[[nodiscard]] SimResponse notAuthenticated();

/// The name of the session cookie.
inline constexpr char kSessionCookie[] = "kavrel_session";
/// Set-Cookie value that hands the client a session token (a session cookie: no expiry).
[[nodiscard]] QByteArray sessionCookieHeader(const QString &token);
/// Set-Cookie value that makes the client drop the session cookie.
[[nodiscard]] QByteArray expiredSessionCookieHeader();

/// The bytes of a complete HTTP/1.1 answer. The connection is always closed after it, so the
/// framing stays trivial even when an answer is held back by the latency option.
[[nodiscard]] QByteArray serializeResponse(const SimResponse &response, bool headOnly);

} // namespace kavrel::sim
