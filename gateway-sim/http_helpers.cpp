/*
 * Supplies the plumbing between route handlers and the connection: it reads request headers and
 * cookies, builds JSON answers and turns a finished answer into HTTP/1.1 bytes. The error and ok
 * builders go through jsonResponse(), so status, body and content type are set in one place. An
 * outcome not yet known travels as a LaterAnswer inside the response; completion and sink may
 * arrive in either order, and the second of them triggers delivery. serializeResponse() looks at
 * neither `later` nor `dropConnection`, so its caller has to deal with those beforehand.
 */
#include "http_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace kavrel::sim {

namespace {

// A status outside the list gets the filler "Status", so the status line keeps its three parts.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 413:
        return "Content Too Large";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

} // namespace

// The first match wins when a header is repeated, and a header sent with an empty value looks the
// same as an absent one.
QByteArray SimRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString SimRequest::cookie(const QByteArray &name) const
{
    // "a=1; b=2": several Cookie headers may arrive, each with pairs separated by semicolons.
    for (const auto &[key, value] : headers) {
        if (key.compare("cookie", Qt::CaseInsensitive) != 0)
            continue;
        for (const QByteArray &pair : value.split(';')) {
            // Splitting at the first "=" keeps later ones in the value: "t=a=b" gives "a=b" for
            // "t". A pair without a name or without "=" is skipped.
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0 && pair.left(eq).trimmed() == name)
                return QString::fromLatin1(pair.mid(eq + 1).trimmed());
        }
    }
    return {};
}

SimResponse &SimResponse::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.emplaceBack(name, value);
    return *this;
}

void LaterAnswer::complete(const SimResponse &response)
{
    if (m_response)
        return;
    m_response = response;
    deliverIfReady();
}

void LaterAnswer::setSink(Sink sink)
{
    m_sink = std::move(sink);
    deliverIfReady();
}

void LaterAnswer::deliverIfReady()
{
    if (m_delivered || !m_response || !m_sink)
        return;
    // Set before the call, so a sink that calls back into this object cannot get the answer twice.
    m_delivered = true;
    m_sink(*m_response);
}

SimResponse laterResponse(std::shared_ptr<LaterAnswer> later)
{
    SimResponse response;
    response.later = std::move(later);
    return response;
}

SimResponse droppedConnection()
{
    SimResponse response;
    response.dropConnection = true;
    return response;
}

SimResponse jsonResponse(const QJsonValue &value, int status)
{
    // QJsonDocument holds only objects and arrays: wrap the value in an array and strip the brackets.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    SimResponse response;
    response.status = status;
    // For true the text is "[true]", six characters; taking four from index 1 leaves "true".
    response.body = text.mid(1, text.size() - 2);
    response.headers.emplaceBack("Content-Type", "application/json");
    return response;
}

SimResponse okResponse(const QJsonObject &extra)
{
    QJsonObject body = extra;
    // Inserted last, so it replaces any "ok" among the extra keys.
    body.insert(QStringLiteral("ok"), true);
    return jsonResponse(body);
}

SimResponse errorResponse(int status, const QString &detail)
{
    return jsonResponse(QJsonObject{{QStringLiteral("detail"), detail}}, status);
}

SimResponse notAuthenticated()
{
    return errorResponse(401, QStringLiteral("登录已失效，请重新登录。"));
}

QByteArray sessionCookieHeader(const QString &token)
{
    return QByteArray(kSessionCookie) + '=' + token.toLatin1() + "; HttpOnly; Path=/; SameSite=Lax";
}

QByteArray expiredSessionCookieHeader()
{
    // A client replaces a cookie only when name and path match, so both must stay equal to those
    // in sessionCookieHeader().
    return QByteArray(kSessionCookie) +
           "=; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; HttpOnly; Path=/; SameSite=Lax";
}

// With `headOnly` the length of the body is still announced although the body is left out.
// `cutAfter` does not change the length either, so a cut body falls short of what was promised.
QByteArray serializeResponse(const SimResponse &response, bool headOnly)
{
    QByteArray out =
        "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &[name, value] : response.headers) {
        // The framing headers are ours alone.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0 ||
            name.compare("connection", Qt::CaseInsensitive) == 0)
            continue;
        out += name + ": " + value + "\r\n";
    }
    // Answers about accounts must not be cached; a family that serves files may set its own policy.
    const bool hasCachePolicy =
        std::any_of(response.headers.begin(), response.headers.end(),
                    [](const auto &h) { return h.first.compare("cache-control", Qt::CaseInsensitive) == 0; });
    if (!hasCachePolicy)
        out += "Cache-Control: no-store\r\n";
    if (!response.withoutLength)
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!headOnly)
        out += response.body;
    return out;
}

} // namespace kavrel::sim
