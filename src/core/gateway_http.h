#pragma once

#include "http_failure.h"
#include "json_body.h"
#include "multipart_form.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class QNetworkAccessManager;
class QNetworkCookieJar;
class QNetworkReply;
class QNetworkRequest;
class QUrl;

namespace kavrel {

using RawHeaders = QList<QPair<QByteArray, QByteArray>>;

/// Per-request options; what is left out takes the client's defaults.
struct HttpRequestOptions
{
    std::optional<std::chrono::milliseconds> connectTimeout;
    /// Longest wait for the answer to begin and between successive parts of it.
    std::optional<std::chrono::milliseconds> receiveTimeout;
    RawHeaders headers;
    /// When stop is requested the request is abandoned: its reply is aborted and the exchange
    /// fails as Cancelled. A default token never stops.
    std::stop_token stopToken;
    /// Whether redirects (same origin only) are followed; downloads refuse them.
    bool followRedirects = true;
};

/// Builds a multipart body when the request is sent (every send reads its files afresh); it may
/// throw, for example when a file cannot be read.
using MultipartBuilder = std::function<MultipartForm()>;

/// What a download reports and checks on its way.
struct DownloadHooks
{
    /// Called as the body arrives: the bytes received so far and the announced total (-1 when the
    /// server sends no length).
    std::function<void(qint64 received, qint64 total)> progress;
    /// Sees every chunk of a successful body as it is written.
    std::function<void(const QByteArray &chunk)> observe;
    /// Runs once the whole body is written, before the file takes its final name. When it throws,
    /// the file is discarded and the download fails with that exception.
    std::function<void()> beforeCommit;
};

struct HttpResponse
{
    int status = 0;
    /// Decoded body (see decodeResponseBody).
    QJsonValue body;
    QByteArray rawBody;
};

/// Turns a raw body into the value callers read: an object, an array, another JSON value, or
/// the text itself when it is not JSON (blanks only included); Undefined for an empty body.
[[nodiscard]] QJsonValue decodeResponseBody(const QByteArray &raw);

/// The body of a failed response as the message rules read it: as decodeResponseBody, except that
/// an HTML page (by its content type, or a text that starts with "<!DOCTYPE" or "<html" after
/// blanks) is no message and reads as Undefined, so that the status decides what the user sees.
[[nodiscard]] QJsonValue decodeErrorBody(const QByteArray &raw, const QByteArray &contentType);

/// Percent-encodes text as one URL path segment, so that an id can never add segments, a query
/// or a fragment to a request path ("/" and "." included).
[[nodiscard]] QString encodePathSegment(const QString &segment);

/// Encodes fields as a query string ("?a=1&b=x"), values fully percent-encoded; empty for no fields.
[[nodiscard]] QString encodeQuery(const OrderedFields &fields);

/// The HTTP exchange under the gateway client: one request, its time-outs, its redirects and
/// the classification of its failure. Every request carries "Content-Type: application/json"
/// (a multipart body its own), "Accept-Language: zh-CN,zh;q=0.9" and "User-Agent: Kavrel/<version>
/// (<platform>)".
///
/// A state-changing request goes out at most once. The transport would otherwise send any request
/// again when its connection closes after the body went out and before the answer began, and the
/// gateway would run it twice. Only GET, HEAD and image requests that carry "X-Image-Request-Id"
/// (the gateway runs an id once) may be sent again. Every other request goes out on a connection
/// of its own, never one that sat idle (a server may close an idle connection just as a request
/// is written to it), and fails as a broken connection instead of being sent a second time.
/// That connection belongs to a network manager made for the request, a child of the main one.
class GatewayHttp final
{
public:
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{30'000};
    static constexpr std::chrono::milliseconds kDefaultReceiveTimeout{300'000};
    static constexpr int kMaxRedirects = 5;

    GatewayHttp();
    ~GatewayHttp();
    Q_DISABLE_COPY_MOVE(GatewayHttp)

    /// The origin that relative request paths are resolved against.
    void setBaseUrl(const QString &origin) { m_baseUrl = origin; }
    [[nodiscard]] const QString &baseUrl() const { return m_baseUrl; }

    /// Installs the one cookie jar of the client, replacing (and deleting) the previous one.
    void setCookieJar(QNetworkCookieJar *jar);
    [[nodiscard]] QNetworkCookieJar *cookieJar() const;

    /// Sends one request to baseUrl + `pathAndQuery` (already encoded). Returns the response for
    /// a status of 200..299; throws HttpFailure for everything else.
    QCoro::Task<HttpResponse> send(QByteArray method, QString pathAndQuery, std::optional<QByteArray> body,
                                   HttpRequestOptions options = {});
    /// Sends a multipart/form-data body built by `parts`; otherwise as send().
    QCoro::Task<HttpResponse> sendMultipart(QByteArray method, QString pathAndQuery, MultipartBuilder parts,
                                            HttpRequestOptions options = {});
    /// GETs `url` (absolute, or relative to baseUrl) and streams a successful body into `savePath`
    /// through a temporary file that replaces `savePath` only once the whole body has arrived.
    /// Only http and https, no redirects (a 3xx fails); nothing is left behind on failure. Throws
    /// HttpFailure (LocalError when the file cannot be written, or what `hooks.beforeCommit` throws).
    QCoro::Task<void> download(QString url, QString savePath, HttpRequestOptions options = {},
                               DownloadHooks hooks = {});

private:
    [[nodiscard]] QUrl requestUrl(const QString &pathAndQuery) const;
    [[nodiscard]] static QNetworkRequest prepareRequest(const QUrl &url, const HttpRequestOptions &options);
    /// Sends `body` (none: no body) as `contentType`, once or resendable as the method and headers allow.
    QCoro::Task<HttpResponse> transmit(QByteArray method, QUrl url, std::optional<QByteArray> body,
                                       QByteArray contentType, HttpRequestOptions options);
    /// Where a successful body goes as it arrives.
    struct BodySink
    {
        /// Takes a chunk; false refuses the body, and the request is aborted.
        std::function<bool(const QByteArray &)> take;
        /// True while the sink holds as much as it should: the body then waits in the reply, whose
        /// bounded read buffer stops the reading from the connection, and nothing blocks.
        std::function<bool()> full;
    };
    /// Awaits `reply` (which it deletes) under the time-outs and the stop token of `options`
    /// and classifies the outcome. With a `sink`, a successful body is passed to it as it arrives
    /// and is not part of the response.
    QCoro::Task<HttpResponse> exchange(QNetworkReply *reply, QString where, HttpRequestOptions options,
                                       std::optional<BodySink> sink = std::nullopt);

    std::unique_ptr<QNetworkAccessManager> m_network;
    QString m_baseUrl;
};

} // namespace kavrel
