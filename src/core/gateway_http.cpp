#include "gateway_http.h"

#include "logging.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>

#include <QCoroNetworkReply>

namespace kavrel {

QJsonValue decodeResponseBody(const QByteArray &raw)
{
    if (raw.trimmed().isEmpty())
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

/// Watches one reply: the connect time-out runs until the request starts going out, then the
/// receive (inactivity) time-out restarts on every sign of progress. When a limit passes, the
/// reply is aborted and the watch remembers why, since Qt reports time-outs and cancellations alike.
class ExchangeWatch final : public QObject
{
public:
    ExchangeWatch(QNetworkReply *reply, std::chrono::milliseconds connectTimeout,
                  std::chrono::milliseconds receiveTimeout)
        : m_reply(reply)
    {
        m_connectTimer.setSingleShot(true);
        m_receiveTimer.setSingleShot(true);
        m_receiveTimer.setInterval(receiveTimeout);
        connect(&m_connectTimer, &QTimer::timeout, this,
                [this] { expire(m_sendStarted ? HttpFailureKind::SendTimeout : HttpFailureKind::ConnectTimeout); });
        connect(&m_receiveTimer, &QTimer::timeout, this,
                [this] { expire(m_requestSent ? HttpFailureKind::ReceiveTimeout : HttpFailureKind::SendTimeout); });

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
        connect(reply, &QNetworkReply::downloadProgress, this, &ExchangeWatch::progress);
        connect(reply, &QNetworkReply::redirected, this, &ExchangeWatch::progress);
        connect(reply, &QNetworkReply::finished, this, [this] {
            m_connectTimer.stop();
            m_receiveTimer.stop();
        });
        m_connectTimer.start(connectTimeout);
    }

    [[nodiscard]] std::optional<HttpFailureKind> expired() const { return m_expired; }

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
};

struct DeleteLater
{
    void operator()(QObject *object) const { object->deleteLater(); }
};

bool isTransportError(QNetworkReply::NetworkError error)
{
    return error > QNetworkReply::NoError && error < QNetworkReply::ProxyConnectionRefusedError;
}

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

QCoro::Task<HttpResponse> GatewayHttp::send(QByteArray method, QString pathAndQuery,
                                            std::optional<QByteArray> body, HttpRequestOptions options)
{
    const QUrl url = QUrl::fromEncoded((m_baseUrl + pathAndQuery).toUtf8(), QUrl::StrictMode);
    if (!url.isValid() || m_baseUrl.isEmpty())
        throw HttpFailure(HttpFailureKind::Other, QStringLiteral("invalid request URL: ") + pathAndQuery);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    for (const auto &[name, value] : std::as_const(options.headers))
        request.setRawHeader(name, value);

    // A request without a body other than GET still says so, with a zero length.
    const bool sendsBody = body.has_value() || method != "GET";
    std::unique_ptr<QNetworkReply, DeleteLater> reply(
        sendsBody ? m_network->sendCustomRequest(request, method, body.value_or(QByteArray()))
                  : m_network->sendCustomRequest(request, method));
    ExchangeWatch watch(reply.get(), options.connectTimeout.value_or(kDefaultConnectTimeout),
                        options.receiveTimeout.value_or(kDefaultReceiveTimeout));

    co_await reply.get();

    const QNetworkReply::NetworkError error = reply->error();
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const std::optional<int> status =
        statusAttribute.isValid() ? std::optional<int>(statusAttribute.toInt()) : std::nullopt;
    const QByteArray raw = reply->isOpen() ? reply->readAll() : QByteArray();
    const QString where = QString::fromLatin1(method) + u' ' + url.path(QUrl::FullyEncoded);

    if (const auto expired = watch.expired())
        throw HttpFailure(*expired, where + QStringLiteral(": time-out"));
    // Qt sometimes finishes a reply whose connection closed mid-body without an error; a body
    // shorter than announced is a broken connection, never an answer.
    const QVariant declaredLength = reply->header(QNetworkRequest::ContentLengthHeader);
    if (error == QNetworkReply::NoError && declaredLength.isValid() && !reply->hasRawHeader("Content-Encoding") &&
        raw.size() < declaredLength.toLongLong())
        throw HttpFailure(HttpFailureKind::ConnectionError, where + QStringLiteral(": body ended early"));
    if (error == QNetworkReply::NoError && status && *status >= 200 && *status <= 299)
        co_return HttpResponse{*status, decodeResponseBody(raw), raw};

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
        throw HttpFailure(HttpFailureKind::BadResponse, description, status, decodeResponseBody(raw), raw);
    throw HttpFailure(HttpFailureKind::Other, description);
}

} // namespace kavrel
