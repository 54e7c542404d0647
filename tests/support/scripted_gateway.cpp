/*
 * Answers real HTTP requests on a loopback port with replies set up by the test, and logs what
 * arrived. The server passes each request to Private::handle(), which records it, emits
 * requestReceived, looks up a handler and gives its reply to deliver(), at once or after the
 * reply's delay. deliver() writes raw bytes to the socket, which is what lets a reply break off
 * half way, trickle out or never come. Routes and log are shared state in Private and may change
 * between requests. listen() has to succeed before origin() gives a usable address.
 */
#include "scripted_gateway.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtDebug>

#include <exception>
#include <utility>

namespace kavrel::test {

namespace {

QByteArray reasonPhrase(int status)
{
    static const QHash<int, QByteArray> phrases{
        {200, "OK"},
        {201, "Created"},
        {202, "Accepted"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {410, "Gone"},
        {413, "Content Too Large"},
        {415, "Unsupported Media Type"},
        {422, "Unprocessable Content"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    return phrases.value(status, "Status");
}

QByteArray methodText(QHttpServerRequest::Method method)
{
    // The enumerator names are the methods in title case: "Get", "Post", ... and "Unknown".
    const char *name = QMetaEnum::fromType<QHttpServerRequest::Method>().valueToKey(int(method));
    // valueToKey() returns null for a value without an enumerator. Upper case matters because
    // routes are stored in upper case and compared exactly.
    return name ? QByteArray(name).toUpper() : QByteArrayLiteral("UNKNOWN");
}

// The first match wins when a header is repeated. A missing header and an empty one both come back
// as an empty array, so callers cannot tell them apart.
QByteArray findHeader(const HeaderList &headers, const QByteArray &name)
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// QJsonDocument only holds an object or an array; wrapping the body in an array accepts any
// top-level value, and an array of exactly one element proves the body was one JSON value.
QJsonValue parseJson(const QByteArray &body)
{
    // Undefined means "not a JSON body" and stays distinct from the literal null, which parses to
    // a Null value.
    if (body.trimmed().isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson('[' + body + ']', &error);
    // A body of 1,2 turns into the valid array [1,2], and only the size check rejects it. A body
    // of 7 turns into [7] and passes.
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return QJsonValue(QJsonValue::Undefined);
    return doc.array().at(0);
}

// Splits "type; key=value; key=\"quoted; value\"" into lower-case keys and unquoted values.
// The first segment (the type itself) is returned under the empty key.
QList<QPair<QByteArray, QByteArray>> headerParameters(const QByteArray &value)
{
    QList<QPair<QByteArray, QByteArray>> result;
    qsizetype i = 0;
    const qsizetype n = value.size();
    bool first = true;
    // Each round reads one segment. For form-data; name="a;b" the first round yields an empty key
    // with "form-data", the second "name" with "a;b"; the semicolon inside the quotes does not
    // split the value.
    while (i < n) {
        while (i < n && (value[i] == ' ' || value[i] == '\t' || value[i] == ';'))
            ++i;
        QByteArray key;
        while (i < n && value[i] != '=' && value[i] != ';')
            key += value[i++];
        key = key.trimmed();
        QByteArray parameter;
        if (i < n && value[i] == '=') {
            ++i;
            while (i < n && (value[i] == ' ' || value[i] == '\t'))
                ++i;
            if (i < n && value[i] == '"') {
                ++i;
                while (i < n && value[i] != '"') {
                    // A backslash is dropped and the character after it taken literally, so an
                    // escaped quote does not end the value. A backslash that is the very last byte
                    // is kept as it is.
                    if (value[i] == '\\' && i + 1 < n)
                        ++i;
                    parameter += value[i++];
                }
                // Without a closing quote this leaves i at n + 1, which the i < n tests of all the
                // loops tolerate.
                ++i; // closing quote
            } else {
                while (i < n && value[i] != ';')
                    parameter += value[i++];
                parameter = parameter.trimmed();
            }
        } else if (first) {
            // Only the first segment moves its text from key to value. A later segment without "="
            // keeps its name and gets an empty value.
            parameter = key;
            key.clear();
        }
        // Drops nameless later segments, such as the blank after a trailing semicolon, while
        // `first` lets the type through in spite of its empty key.
        if (!key.isEmpty() || first)
            result.append({key.toLower(), parameter});
        first = false;
    }
    return result;
}

// `found` separates a parameter that is present but empty from one that is missing. Keys are
// compared exactly, so `key` must be lower case, as headerParameters() stores them; the first
// match wins.
QByteArray parameterValue(const QList<QPair<QByteArray, QByteArray>> &parameters, const QByteArray &key,
                          bool *found = nullptr)
{
    for (const auto &[k, v] : parameters) {
        if (k == key) {
            if (found)
                *found = true;
            return v;
        }
    }
    if (found)
        *found = false;
    return {};
}

RecordedRequest::Part parsePart(const QByteArray &headerBlock, const QByteArray &data)
{
    RecordedRequest::Part part;
    part.data = data;
    // Splitting at the line feed leaves a carriage return at the end of each line, which trimmed()
    // removes below. Lines without a colon are skipped.
    for (const QByteArray &line : headerBlock.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-type") {
            part.contentType = value;
        } else if (name == "content-disposition") {
            const auto parameters = headerParameters(value);
            part.name = parameterValue(parameters, "name");
            bool extended = false;
            const QByteArray encodedName = parameterValue(parameters, "filename*", &extended);
            // The extended form has a charset, two quotes and a percent-encoded name. In
            // UTF-8''caf%C3%A9.png the quotes are at 5, so decoding starts at 7 and gives
            // "café.png". The bytes are read as UTF-8 whatever charset is named, and a value
            // without the two adjacent quotes falls back to the plain filename.
            const qsizetype quotes = encodedName.indexOf("''");
            if (extended && quotes >= 0)
                part.fileName =
                    QString::fromUtf8(QByteArray::fromPercentEncoding(encodedName.mid(quotes + 2)));
            else
                part.fileName = QString::fromUtf8(parameterValue(parameters, "filename"));
        }
    }
    return part;
}

// Reads a multipart body: parts are separated by CRLF "--boundary"; each part has header lines,
// an empty line, then its data bytes, which are kept exactly as sent.
QList<RecordedRequest::Part> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    QList<RecordedRequest::Part> parts;
    // With an empty boundary the delimiter would be a bare "--", which ordinary data can contain.
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    const QByteArray separator = "\r\n" + delimiter;

    qsizetype pos = 0;
    // The first delimiter may open the body with no line break before it. Otherwise everything
    // ahead of the first separator is skipped, and the 2 added steps over its CRLF so that `pos`
    // is on the dashes in both cases.
    if (!body.startsWith(delimiter)) {
        pos = body.indexOf(separator);
        if (pos < 0)
            return parts;
        pos += 2;
    }
    pos += delimiter.size();

    // Here `pos` is always just past a delimiter. With boundary X and the body --X CRLF A: b CRLF
    // CRLF hi CRLF --X--, pos is 3, the headers start at 5, the data runs from 13 to 15, and pos
    // moves to 20, where the closing dashes end the loop.
    while (pos < body.size()) {
        if (body.mid(pos, 2) == "--")
            break; // closing delimiter
        const qsizetype lineEnd = body.indexOf("\r\n", pos);
        if (lineEnd < 0)
            break;
        const qsizetype headersStart = lineEnd + 2;
        qsizetype dataStart = 0;
        QByteArray headerBlock;
        // Handled apart because the search for an empty line below would otherwise run on into the
        // data and take its beginning for headers.
        if (body.mid(headersStart, 2) == "\r\n") {
            dataStart = headersStart + 2; // a part without headers
        } else {
            const qsizetype headersEnd = body.indexOf("\r\n\r\n", headersStart);
            if (headersEnd < 0)
                break;
            headerBlock = body.mid(headersStart, headersEnd - headersStart);
            dataStart = headersEnd + 4;
        }
        // The CRLF before the delimiter belongs to the separator and not to the data, so line
        // breaks inside the data survive and an empty part gets length 0.
        const qsizetype dataEnd = body.indexOf(separator, dataStart);
        // The part that was cut off is dropped, but the complete parts before it are still
        // returned.
        if (dataEnd < 0) {
            qWarning("scripted gateway: multipart body ends without a closing boundary");
            break;
        }
        parts.append(parsePart(headerBlock, body.mid(dataStart, dataEnd - dataStart)));
        pos = dataEnd + separator.size();
    }
    return parts;
}

RecordedRequest record(const QHttpServerRequest &request)
{
    RecordedRequest r;
    r.method = methodText(request.method());
    const QUrl url = request.url();
    // The server builds the URL from the request line in tolerant mode, which keeps the
    // percent-encoding of reserved characters such as %2F; FullyEncoded hands it back that way.
    r.path = url.path(QUrl::FullyDecoded);
    // Both forms are kept because decoding loses information: a%2Fb and a/b have the same decoded
    // path and differ only here.
    r.rawPath = url.path(QUrl::FullyEncoded).toUtf8();
    r.query = QUrlQuery(url.query(QUrl::FullyEncoded));
    r.headers = request.headers();
    r.body = request.body();
    // Tried for every body whatever its content type; one that is not JSON simply leaves the value
    // Undefined.
    r.json = parseJson(r.body);

    const QByteArray contentType = findHeader(r.headers, "content-type");
    const auto parameters = headerParameters(contentType);
    // The empty key is where headerParameters() put the media type. Only keys are lowered there,
    // so the boundary keeps its case and still matches the body byte for byte.
    if (parameterValue(parameters, {}).trimmed().compare("multipart/form-data", Qt::CaseInsensitive) == 0)
        r.parts = parseMultipart(r.body, parameterValue(parameters, "boundary"));
    return r;
}

bool routeMatches(const QString &routePath, const RecordedRequest &request)
{
    const QString raw = QString::fromUtf8(request.rawPath);
    if (routePath.endsWith(u'*')) {
        const QString prefix = routePath.chopped(1);
        return request.path.startsWith(prefix) || raw.startsWith(prefix);
    }
    return request.path == routePath || raw == routePath;
}

QByteArray responseHead(const ScriptedReply &reply)
{
    QByteArray head =
        "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    // Headers go out in the order they were added and repeats are kept, which is how several
    // cookies can be set in one reply.
    for (const auto &[name, value] : reply.headers) {
        // Framing is ours: the body length is always announced, and the connection closes unless
        // the reply keeps it alive.
        if (name.compare("content-length", Qt::CaseInsensitive) == 0 ||
            name.compare("connection", Qt::CaseInsensitive) == 0)
            continue;
        head += name + ": " + value + "\r\n";
    }
    // This is the size of the whole body even when less will follow: for HEAD, and for a reply
    // dropped half way, where the announced length is what tells the client that bytes are
    // missing.
    head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    head += reply.keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    return head;
}

// Marks a kept-alive connection whose next request is to meet a server that has just closed it.
constexpr char kCloseBeforeNextRequest[] = "kavrelCloseBeforeNextRequest";

// Closes the socket abruptly once everything written so far has reached the kernel, so that the
// peer receives the bytes already written and then sees the connection end.
void abortWhenFlushed(QTcpSocket *socket)
{
    socket->flush();
    // If flush() has already emptied the buffer, no further bytesWritten signal can be counted on,
    // so the socket is closed here instead of waiting for one.
    if (socket->bytesToWrite() == 0) {
        socket->abort();
        return;
    }
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
        if (socket->bytesToWrite() == 0)
            socket->abort();
    });
}

// Writes the head at once and the body piece by piece on a timer owned by the socket, so that a
// client that goes away mid-body simply ends the writing.
void deliverPaced(QTcpSocket *socket, const ScriptedReply &reply)
{
    socket->write(responseHead(reply));
    auto *pump = new QTimer(socket);
    // Shared because the captures of a non-mutable lambda are const, while the count has to grow
    // from tick to tick.
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(pump, &QTimer::timeout, socket,
                     [socket, pump, sent, body = reply.body, step = reply.chunkBytes] {
                         // The last piece is whatever remains: a body of 10 bytes with a step of 4
                         // goes out as 4, 4 and 2.
                         const qsizetype n = qMin<qsizetype>(step, body.size() - *sent);
                         socket->write(body.constData() + *sent, n);
                         *sent += n;
                         if (*sent == body.size()) {
                             // Stopped before closing, so that no later tick touches a socket that
                             // is still sending its last bytes.
                             pump->stop();
                             socket->disconnectFromHost(); // waits until the written bytes are sent
                         }
                     });
    pump->start(reply.chunkIntervalMs);
}

// Writes a reply according to its fault. `headOnly` is for HEAD requests, which get the same head
// as a GET but no body.
void deliver(QTcpSocket *socket, const ScriptedReply &reply, bool headOnly)
{
    // After a delay the socket object can still exist although the client has already
    // disconnected.
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    switch (reply.fault) {
    case ScriptedReply::Fault::NeverAnswer:
        // The connection stays open and silent, so the client is left to its own timeout.
        return;
    case ScriptedReply::Fault::DropBeforeAnswer:
        socket->abort();
        return;
    case ScriptedReply::Fault::DropMidBody:
        // Half is rounded down: of 9 bytes 4 are sent, while the head has announced 9.
        socket->write(responseHead(reply) + reply.body.left(reply.body.size() / 2));
        abortWhenFlushed(socket);
        return;
    case ScriptedReply::Fault::None:
        // Pacing needs both a positive step and a positive interval; a step of 0 would never reach
        // the end of the body. Without either the body goes out in one write.
        if (!headOnly && reply.chunkBytes > 0 && reply.chunkIntervalMs > 0 && !reply.body.isEmpty()) {
            deliverPaced(socket, reply);
            return;
        }
        socket->write(headOnly ? responseHead(reply) : responseHead(reply) + reply.body);
        // The mark is written on every kept-alive reply, so a later reply on the same connection
        // can also clear it.
        if (reply.keepAlive)
            socket->setProperty(kCloseBeforeNextRequest, reply.closeBeforeNextRequest);
        else
            socket->disconnectFromHost(); // waits until the written bytes are sent
        return;
    }
}

// Serves requests without a matching route as well as those the server itself found no handler
// for.
ScriptedReply notFound()
{
    return ScriptedReply::json(404, QJsonObject{{QStringLiteral("detail"), QStringLiteral("Not Found")}});
}

// The HTTP server proper: every complete request is handed to one callback.
class GatewayHttpServer final : public QAbstractHttpServer
{
public:
    using Callback = std::function<void(const QHttpServerRequest &, QTcpSocket *)>;

    explicit GatewayHttpServer(Callback callback) : m_callback(std::move(callback)) {}

protected:
    // Returning true claims the request even if nothing has been written yet, as with a delayed
    // reply or NeverAnswer; false would make the server fall back to missingHandler().
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        m_callback(request, socket);
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        deliver(socket, notFound(), request.method() == QHttpServerRequest::Method::Head);
    }

private:
    Callback m_callback;
};

} // namespace

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

// The pointer refers into this record's own `parts`, so it must not outlive the record; requests()
// returns copies, so keep the copy in a variable first. The first part with the name wins, and
// null means there is none.
const RecordedRequest::Part *RecordedRequest::part(const QByteArray &name) const
{
    for (const Part &p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

ScriptedReply ScriptedReply::json(int status, const QJsonValue &value)
{
    // Serialise inside an array so that scalars work too, then strip the brackets.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // [{"a":1}] has 9 characters; the 7 from index 1 on are {"a":1}.
    text = text.mid(1, text.size() - 2);
    ScriptedReply reply;
    reply.status = status;
    reply.body = text;
    reply.headers.emplaceBack("Content-Type", "application/json");
    return reply;
}

// An empty `contentType` sends the reply with no Content-Type header at all.
ScriptedReply ScriptedReply::text(int status, const QByteArray &body, const QByteArray &contentType)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    if (!contentType.isEmpty())
        reply.headers.emplaceBack("Content-Type", contentType);
    return reply;
}

ScriptedReply ScriptedReply::empty(int status)
{
    ScriptedReply reply;
    reply.status = status;
    return reply;
}

ScriptedReply ScriptedReply::redirect(int status, const QByteArray &location)
{
    ScriptedReply reply;
    reply.status = status;
    reply.headers.emplaceBack("Location", location);
    return reply;
}

// The connection is aborted before a single byte is sent, so the status and body of this reply are
// never seen by the client.
ScriptedReply ScriptedReply::dropped()
{
    ScriptedReply reply;
    reply.fault = Fault::DropBeforeAnswer;
    return reply;
}

// Adds a line and does not replace an earlier one of the same name, so calling withCookie() twice
// sends two cookies. Like the other with... methods it returns the reply itself for chaining.
ScriptedReply &ScriptedReply::withHeader(const QByteArray &name, const QByteArray &value)
{
    headers.emplaceBack(name, value);
    return *this;
}

ScriptedReply &ScriptedReply::withCookie(const QByteArray &setCookieValue)
{
    return withHeader("Set-Cookie", setCookieValue);
}

// The delay runs from the moment the handler has returned; zero or less sends the reply at once.
ScriptedReply &ScriptedReply::withDelay(int ms)
{
    delayMs = ms;
    return *this;
}

ScriptedReply &ScriptedReply::withFault(Fault f)
{
    fault = f;
    return *this;
}

// Takes effect only when both values are above zero and the reply has a body and no fault.
ScriptedReply &ScriptedReply::withPacing(int bytes, int intervalMs)
{
    chunkBytes = bytes;
    chunkIntervalMs = intervalMs;
    return *this;
}

// With `closeBefore` this reply arrives normally, but the next request on the same connection is
// cut off unanswered, as when a server closes an idle connection just as the client reuses it.
ScriptedReply &ScriptedReply::withKeepAlive(bool closeBefore)
{
    keepAlive = true;
    closeBeforeNextRequest = closeBefore;
    return *this;
}

struct ScriptedGateway::Private
{
    struct Route
    {
        QByteArray method;
        QString path;
        Handler handler;
    };

    ScriptedGateway *q = nullptr;
    std::unique_ptr<GatewayHttpServer> server;
    // 0 means not listening yet; listen() and origin() both rely on it.
    quint16 port = 0;
    // Holds at most one entry for each pair of method and path, because on() replaces an existing
    // one.
    QList<Route> routes;
    QList<RecordedRequest> log;

    void handle(const QHttpServerRequest &request, QTcpSocket *socket);
    [[nodiscard]] Handler handlerFor(const RecordedRequest &request) const;
};

ScriptedGateway::Handler ScriptedGateway::Private::handlerFor(const RecordedRequest &request) const
{
    // An exact path beats any prefix; among prefixes the longest wins.
    const Route *best = nullptr;
    for (const Route &route : routes) {
        if (route.method != request.method || !routeMatches(route.path, request))
            continue;
        if (!route.path.endsWith(u'*'))
            return route.handler;
        // Strictly longer, so between prefixes of equal length the one registered first stays.
        if (!best || route.path.size() > best->path.size())
            best = &route;
    }
    return best ? best->handler : Handler{};
}

void ScriptedGateway::Private::handle(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // Checked before recording, so the request that is cut off never appears in the log or in
    // requestReceived.
    if (socket->property(kCloseBeforeNextRequest).toBool()) {
        socket->abort();
        return;
    }
    log.append(record(request));
    // A copy, because a slot or the handler may call clearLog() and would leave a reference into
    // the log dangling.
    const RecordedRequest recorded = log.constLast();
    // Emitted after logging and before the lookup, so a directly connected slot finds the request
    // in the log and can still set the route that will answer it.
    Q_EMIT q->requestReceived(recorded);

    // Copied so that a handler may change the routes while it runs.
    const Handler handler = handlerFor(recorded);
    ScriptedReply reply = notFound();
    if (handler) {
        // An exception must not escape into Qt's event handling. It becomes a 500 with the message
        // as its body, so the client gets an answer instead of waiting.
        try {
            reply = handler(recorded);
        } catch (const std::exception &e) {
            qWarning("scripted gateway: handler for %s %s threw: %s", recorded.method.constData(),
                     qUtf8Printable(recorded.path), e.what());
            reply = ScriptedReply::text(500, e.what());
        } catch (...) {
            qWarning("scripted gateway: handler for %s %s threw", recorded.method.constData(),
                     qUtf8Printable(recorded.path));
            reply = ScriptedReply::text(500, "handler threw");
        }
    }

    const bool headOnly = recorded.method == "HEAD";
    // NeverAnswer needs no timer, since deliver() writes nothing for it anyway.
    if (reply.delayMs <= 0 || reply.fault == ScriptedReply::Fault::NeverAnswer) {
        deliver(socket, reply, headOnly);
        return;
    }
    // The request object is reused by the server for the connection, so nothing from it is kept;
    // the socket may be gone by the time the timer fires (the client gave up).
    QTimer::singleShot(reply.delayMs, server.get(), [socket = QPointer<QTcpSocket>(socket), reply, headOnly] {
        // The timer's context object is the server, so destroying the gateway also discards
        // replies still waiting for their delay.
        if (socket)
            deliver(socket, reply, headOnly);
    });
}

ScriptedGateway::ScriptedGateway(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->server = std::make_unique<GatewayHttpServer>(
        [this](const QHttpServerRequest &request, QTcpSocket *socket) { d->handle(request, socket); });
}

// Defaulted here and not in the header because unique_ptr needs the complete Private type to
// delete it.
ScriptedGateway::~ScriptedGateway() = default;

bool ScriptedGateway::listen()
{
    // A repeated call keeps the port already in use.
    if (d->port != 0)
        return true;
    // Port 0 asks the system for any free port, so gateways running side by side do not collide.
    // On failure the result is 0, which leaves the gateway ready for another attempt.
    d->port = d->server->listen(QHostAddress::LocalHost, 0);
    return d->port != 0;
}

quint16 ScriptedGateway::port() const
{
    return d->port;
}

QString ScriptedGateway::origin() const
{
    // Built from the numeric loopback address, matching LocalHost above, so no name lookup is
    // involved. Before listen() the address ends in port 0.
    return QStringLiteral("http://127.0.0.1:%1").arg(d->port);
}

void ScriptedGateway::on(const QByteArray &method, const QString &path, Handler handler)
{
    const QByteArray upper = method.toUpper();
    // Registering the same method and path again swaps the handler in place. A handler that is
    // running at that moment is not disturbed, because handle() works on its own copy.
    for (Private::Route &route : d->routes) {
        if (route.method == upper && route.path == path) {
            route.handler = std::move(handler);
            return;
        }
    }
    d->routes.append({upper, path, std::move(handler)});
}

void ScriptedGateway::on(const QByteArray &method, const QString &path, const ScriptedReply &reply)
{
    on(method, path, [reply](const RecordedRequest &) { return reply; });
}

void ScriptedGateway::onSequence(const QByteArray &method, const QString &path, QList<ScriptedReply> replies)
{
    // An empty list would give index -1 in the handler below, so it is replaced by a single 500
    // that makes the mistake visible to the client.
    if (replies.isEmpty()) {
        qWarning("scripted gateway: empty sequence for %s %s", method.constData(), qUtf8Printable(path));
        replies.append(ScriptedReply::text(500, "empty sequence"));
    }
    // Shared because handle() copies the handler for each request; a counter held by value would
    // start again at 0 in every copy.
    auto next = std::make_shared<qsizetype>(0);
    on(method, path, [replies = std::move(replies), next](const RecordedRequest &) {
        // The last reply repeats: with A and B, four requests get A, B, B and B.
        const qsizetype index = qMin(*next, replies.size() - 1);
        ++*next;
        return replies.at(index);
    });
}

QList<RecordedRequest> ScriptedGateway::requests() const
{
    return d->log;
}

QList<RecordedRequest> ScriptedGateway::requests(const QByteArray &method, const QString &path) const
{
    const QByteArray upper = method.toUpper();
    QList<RecordedRequest> result;
    for (const RecordedRequest &r : d->log) {
        // Matches the exact path in decoded or encoded form. Unlike in a route, a final "*" is no
        // wildcard here.
        if (r.method == upper && (r.path == path || QString::fromUtf8(r.rawPath) == path))
            result.append(r);
    }
    return result;
}

// Forgets the requests only; routes stay, and sequences go on from the reply they had reached.
void ScriptedGateway::clearLog()
{
    d->log.clear();
}

} // namespace kavrel::test
