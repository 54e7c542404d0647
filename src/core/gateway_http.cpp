#include "gateway_http.h"

#include "build_config.h"
#include "download_file_writer.h"
#include "gateway_exception.h"
#include "logging.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>


#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroTimer>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace kavrel {

QJsonValue decodeResponseBody(const QByteArray &raw)
{
    // A body of blanks only is still a body: it arrives as the text it is.
    if (raw.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(raw, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object();
        if (document.isArray())
            return document.array();
    }
    // A JSON scalar at the top level ("text", 42, true, null) parses inside an array.
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + raw + "]", &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().at(0);
    return QString::fromUtf8(raw);
}

QJsonValue decodeErrorBody(const QByteArray &raw, const QByteArray &contentType)
{
    const QByteArray mimeType = contentType.split(';').constFirst().trimmed().toLower();
    const QByteArray start = raw.trimmed().left(16).toLower();
    if (mimeType == "text/html" || mimeType == "application/xhtml+xml" || start.startsWith("<!doctype") ||
        start.startsWith("<html"))
        return QJsonValue(QJsonValue::Undefined);
    return decodeResponseBody(raw);
}

QString encodePathSegment(const QString &segment)
{
    // "." and ".." would walk the path, and QUrl decodes "%2E" back to "." (it is unreserved).
    // Escaping the percent signs as well keeps them one literal segment that no id can match.
    if (segment == QLatin1String(".") || segment == QLatin1String(".."))
        return QStringLiteral("%252E").repeated(segment.size());
    return QString::fromLatin1(QUrl::toPercentEncoding(segment));
}

QString encodeQuery(const OrderedFields &fields)
{
    QByteArray query;
    for (const auto &[key, value] : fields) {
        query += query.isEmpty() ? '?' : '&';
        const QString text = value.isString() ? value.toString() : value.toVariant().toString();
        query += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(text);
    }
    return QString::fromLatin1(query);
}

namespace {

/// Watches one reply: the connect time-out runs from the moment its connection starts being made
/// until the request starts going out, then the receive (inactivity) time-out restarts on every
/// sign of progress. A request waiting in the transport's queue (six connections per host) is not
/// timed: no connection attempt is under way, and one that reuses an open connection goes straight
/// to the receive limit when it is sent. When a limit passes, the reply is aborted and the watch
/// remembers why, since Qt reports time-outs and cancellations alike.
class ExchangeWatch final : public QObject
{
public:
    ExchangeWatch(QNetworkReply *reply, std::chrono::milliseconds connectTimeout,
                  std::chrono::milliseconds receiveTimeout)
        : m_reply(reply)
    {
        m_connectTimer.setSingleShot(true);
        m_connectTimer.setInterval(connectTimeout);
        m_receiveTimer.setSingleShot(true);
        m_receiveTimer.setInterval(receiveTimeout);
        connect(&m_connectTimer, &QTimer::timeout, this,
                [this] { expire(m_sendStarted ? HttpFailureKind::SendTimeout : HttpFailureKind::ConnectTimeout); });
        connect(&m_receiveTimer, &QTimer::timeout, this,
                [this] { expire(m_requestSent ? HttpFailureKind::ReceiveTimeout : HttpFailureKind::SendTimeout); });

        connect(reply, &QNetworkReply::socketStartedConnecting, this, [this] {
            if (!m_receiveTimer.isActive())
                m_connectTimer.start();
        });
        connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64) {
            if (sent > 0) {
                m_sendStarted = true;
                progress();
            }
        });
        connect(reply, &QNetworkReply::requestSent, this, [this] {
            m_sendStarted = true;
            m_requestSent = true;
            progress();
        });
        connect(reply, &QNetworkReply::metaDataChanged, this, &ExchangeWatch::progress);
        connect(reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
            m_bytesReceived = received;
            progress();
        });
        connect(reply, &QNetworkReply::redirected, this, &ExchangeWatch::progress);
        connect(reply, &QNetworkReply::finished, this, [this] {
            m_connectTimer.stop();
            m_receiveTimer.stop();
        });
    }

    [[nodiscard]] std::optional<HttpFailureKind> expired() const { return m_expired; }
    [[nodiscard]] qint64 bytesReceived() const { return m_bytesReceived; }

private:
    void progress()
    {
        m_connectTimer.stop();
        m_receiveTimer.start();
    }

    void expire(HttpFailureKind kind)
    {
        m_expired = kind;
        m_reply->abort();
    }

    QNetworkReply *m_reply;
    QTimer m_connectTimer;
    QTimer m_receiveTimer;
    bool m_sendStarted = false;
    bool m_requestSent = false;
    std::optional<HttpFailureKind> m_expired;
    qint64 m_bytesReceived = 0;
};

// "Kavrel/<version> (<system> <version>; <processor>)", from characters that are safe in a header.
QByteArray userAgent()
{
    static const QByteArray agent = [] {
        QByteArray platform = (QSysInfo::productType() + u' ' + QSysInfo::productVersion() + QLatin1String("; ") +
                               QSysInfo::currentCpuArchitecture())
                                  .toLatin1();
        for (char &c : platform) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && !QByteArrayView("._-; ").contains(c))
                c = '_';
        }
        return QByteArrayLiteral("Kavrel/") + build::kVersion + QByteArrayLiteral(" (") + platform + ')';
    }();
    return agent;
}

// How much of an error body a download keeps for the error's detail.
constexpr qsizetype kMaxErrorBody = 64 * 1024;

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

bool isTransportError(QNetworkReply::NetworkError error)
{
    // A request that may not be sent again fails with ContentReSendError where the transport would
    // have resent it: its connection broke before the answer began.
    return (error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError) ||
           error == QNetworkReply::ContentReSendError;
}

/// Whether the transport may send the request again after its connection broke: safe methods,
/// and image requests with an id, which the gateway runs once whatever the number of copies.
bool mayResend(const QByteArray &method, const HttpRequestOptions &options)
{
    if (method == "GET" || method == "HEAD")
        return true;
    return std::any_of(options.headers.cbegin(), options.headers.cend(), [](const auto &header) {
        return header.first.compare("X-Image-Request-Id", Qt::CaseInsensitive) == 0;
    });
}

/// A request body that can be read once. The transport cannot rewind it, so where it would send
/// the request a second time it fails the reply with ContentReSendError instead.
class OnceBody final : public QIODevice
{
public:
    explicit OnceBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 size() const override { return m_data.size(); }
    qint64 bytesAvailable() const override { return m_data.size() - m_read; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, m_data.size() - m_read);
        std::memcpy(data, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

} // namespace

GatewayHttp::GatewayHttp() : m_network(std::make_unique<QNetworkAccessManager>())
{
    m_network->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_network->setTransferTimeout(0); // the exchange watch keeps both limits itself
}

GatewayHttp::~GatewayHttp() = default;

void GatewayHttp::setCookieJar(QNetworkCookieJar *jar)
{
    // The manager takes ownership and deletes the jar it held before: there is always one jar.
    m_network->setCookieJar(jar);
}

QNetworkCookieJar *GatewayHttp::cookieJar() const
{
    return m_network->cookieJar();
}

QUrl GatewayHttp::requestUrl(const QString &pathAndQuery) const
{
    const QUrl url = QUrl::fromEncoded((m_baseUrl + pathAndQuery).toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || m_baseUrl.isEmpty())
        throw HttpFailure(HttpFailureKind::Other, QStringLiteral("invalid request URL: ") + pathAndQuery);
    return url;
}

QNetworkRequest GatewayHttp::prepareRequest(const QUrl &url, const HttpRequestOptions &options)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The transport would add "Accept-Language: en,*" and "User-Agent: Mozilla/5.0" on its own:
    // the interface's language instead, so that a gateway that localizes its details answers in
    // Chinese, and the program's own name.
    request.setRawHeader(QByteArrayLiteral("Accept-Language"), QByteArrayLiteral("zh-CN,zh;q=0.9"));
    request.setHeader(QNetworkRequest::UserAgentHeader, userAgent());
    if (options.followRedirects) {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        request.setMaximumRedirectsAllowed(kMaxRedirects);
    } else {
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    }
    for (const auto &[name, value] : std::as_const(options.headers))
        request.setRawHeader(name, value);
    return request;
}

QCoro::Task<HttpResponse> GatewayHttp::send(QByteArray method, QString pathAndQuery,
                                            std::optional<QByteArray> body, HttpRequestOptions options)
{
    co_return co_await transmit(std::move(method), requestUrl(pathAndQuery), std::move(body),
                                QByteArrayLiteral("application/json"), std::move(options));
}

QCoro::Task<HttpResponse> GatewayHttp::sendMultipart(QByteArray method, QString pathAndQuery,
                                                     MultipartBuilder parts, HttpRequestOptions options)
{
    const QUrl url = requestUrl(pathAndQuery);
    const MultipartForm form = parts();
    co_return co_await transmit(std::move(method), url, form.body(), form.contentType(), std::move(options));
}

QCoro::Task<HttpResponse> GatewayHttp::transmit(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                                QByteArray contentType, HttpRequestOptions options)
{
    QNetworkRequest request = prepareRequest(url, options);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    QNetworkReply *reply = nullptr;
    if (mayResend(method, options)) {
        // A request without a body other than GET still says so, with a zero length.
        const bool sendsBody = body.has_value() || method != "GET";
        reply = sendsBody ? m_network->sendCustomRequest(request, method, body.value_or(QByteArray()))
                          : m_network->sendCustomRequest(request, method);
    } else {
        auto *device = new OnceBody(body.value_or(QByteArray()));
        request.setHeader(QNetworkRequest::ContentLengthHeader, device->size());
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        // One request per connection: a manager of its own opens it, and it closes with the reply,
        // so no later request ever meets a connection that the server is closing for idleness.
        request.setRawHeader(QByteArrayLiteral("Connection"), QByteArrayLiteral("close"));
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        auto *network = new QNetworkAccessManager(m_network.get());
        network->setTransferTimeout(0);
        QNetworkCookieJar *jar = m_network->cookieJar();
        network->setCookieJar(jar);
        jar->setParent(m_network.get()); // a manager adopts the jar it is given; the main one keeps it
        reply = network->sendCustomRequest(request, method, device);
        device->setParent(reply);
        QObject::connect(reply, &QObject::destroyed, network, &QObject::deleteLater);
    }
    co_return co_await exchange(reply, QString::fromLatin1(method) + u' ' + url.path(QUrl::FullyEncoded),
                                std::move(options));
}

QCoro::Task<void> GatewayHttp::download(QString url, QString savePath, HttpRequestOptions options,
                                        DownloadHooks hooks)
{
    const QUrl target = QUrl(m_baseUrl).resolved(QUrl(url));
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || target.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw HttpFailure(HttpFailureKind::Other, QStringLiteral("refused download URL scheme: ") + scheme);

    DownloadFileWriter file(savePath);
    if (!file.open())
        throw LocalError(QString());
    options.followRedirects = false;
    const QNetworkRequest request = prepareRequest(target, options);
    QNetworkReply *reply = m_network->get(request);
    // The body goes to the file as it arrives; a bounded read buffer keeps a large picture out of memory.
    reply->setReadBufferSize(1024 * 1024);
    // The writer discards its temporary file unless finished, so a failed download leaves nothing.
    // The sink is a local: GCC 12 mishandles temporaries made inside a co_await expression.
    std::optional<BodySink> sink = BodySink{[&file, &hooks](const QByteArray &chunk) {
                                                if (!file.append(chunk))
                                                    return false;
                                                if (hooks.observe)
                                                    hooks.observe(chunk);
                                                return true;
                                            },
                                            [&file] { return file.backlogged(); }};
    if (hooks.progress)
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, hooks.progress);
    co_await exchange(reply, QStringLiteral("GET ") + target.path(QUrl::FullyEncoded), std::move(options),
                      std::move(sink));
    // A check that throws here leaves the file unfinished, so it keeps no trace.
    if (hooks.beforeCommit)
        hooks.beforeCommit();
    // The future is a local for the same reason.
    QFuture<bool> commit = file.finish();
    const bool committed = co_await commit;
    if (!committed)
        throw LocalError(QString());
}

QCoro::Task<HttpResponse> GatewayHttp::exchange(QNetworkReply *rawReply, QString where, HttpRequestOptions options,
                                                std::optional<BodySink> sink)
{
    std::unique_ptr<QNetworkReply, DeleteLater> reply(rawReply);
    ExchangeWatch watch(reply.get(), options.connectTimeout.value_or(kDefaultConnectTimeout),
                        options.receiveTimeout.value_or(kDefaultReceiveTimeout));
    // Abandoning is queued: aborting from inside the stop request would resume the awaiting
    // coroutines in the middle of whoever asked to stop.
    const std::stop_callback abandon(options.stopToken, [target = rawReply] {
        QMetaObject::invokeMethod(target, &QNetworkReply::abort, Qt::QueuedConnection);
    });

    // A successful body goes to the sink as it arrives; an error body is kept for its detail. While
    // the sink is full the body stays in the reply and the drain looks again shortly: the reply's
    // bounded read buffer holds back the connection meanwhile, so the disk's pace never blocks this
    // thread. The timer belongs to this frame, so no retry outlives it.
    bool sinkFailed = false;
    QByteArray errorBody;
    QTimer retry;
    retry.setSingleShot(true);
    retry.setInterval(1);
    const auto successful = [target = rawReply] {
        const int status = target->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 200 && status <= 299;
    };
    const auto drain = [&, target = rawReply] {
        if (!successful()) {
            errorBody += target->readAll().left(kMaxErrorBody - errorBody.size());
            return;
        }
        if (sinkFailed)
            return;
        if (sink->full()) {
            retry.start();
            return;
        }
        if (!sink->take(target->readAll())) {
            sinkFailed = true;
            target->abort();
        }
    };
    if (sink) {
        QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), drain);
        QObject::connect(&retry, &QTimer::timeout, reply.get(), drain);
    }

    co_await reply.get();
    if (sink) {
        // The rest of the body may still wait for room in the sink.
        while (!sinkFailed && reply->isOpen() && reply->bytesAvailable() > 0) {
            if (successful() && sink->full())
                co_await QCoro::sleepFor(std::chrono::milliseconds(1));
            else
                drain();
        }
        retry.stop();
        // The drain refers to this frame; the reply itself is deleted only later.
        QObject::disconnect(reply.get(), &QNetworkReply::readyRead, nullptr, nullptr);
    }

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status =
        statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt()) : std::nullopt;
    const QByteArray raw = sink ? errorBody : (reply->isOpen() ? reply->readAll() : QByteArray());

    if (sinkFailed)
        throw LocalError(QString());
    if (const auto expired = watch.expired())
        throw HttpFailure(*expired, where + QStringLiteral(": time-out"));
    // Qt sometimes finishes a reply whose connection closed mid-body without an error; a body
    // shorter than announced is a broken connection, never an answer.
    const QVariant declaredLength = reply->header(QNetworkRequest::ContentLengthHeader);
    const qint64 received = sink ? watch.bytesReceived() : raw.size();
    if (error == QNetworkReply::NoError && declaredLength.isValid() && !reply->hasRawHeader("Content-Encoding") &&
        received < declaredLength.toLongLong())
        throw HttpFailure(HttpFailureKind::ConnectionError, where + QStringLiteral(": body ended early"));
    if (error == QNetworkReply::NoError && status && *status >= 200 && *status <= 299)
        co_return HttpResponse{*status, sink ? QJsonValue(QJsonValue::Undefined) : decodeResponseBody(raw), raw};

    const QString description = where + QStringLiteral(": ") + reply->errorString();
    qCInfo(lcGateway).noquote() << "request failed:" << description << "status" << status.value_or(0);
    if (error == QNetworkReply::OperationCanceledError)
        throw HttpFailure(HttpFailureKind::Cancelled, description);
    if (error == QNetworkReply::SslHandshakeFailedError)
        throw HttpFailure(HttpFailureKind::BadCertificate, description);
    if (isTransportError(error) && error != QNetworkReply::InsecureRedirectError &&
        error != QNetworkReply::TooManyRedirectsError) {
        // A connection that broke, even after the status line, delivered no usable answer.
        throw HttpFailure(HttpFailureKind::ConnectionError, description);
    }
    if (status)
        throw HttpFailure(HttpFailureKind::BadResponse, description, status,
                          decodeErrorBody(raw, reply->rawHeader("Content-Type")), raw);
    throw HttpFailure(HttpFailureKind::Other, description);
}

} // namespace kavrel
