// Image capabilities and image requests of the gateway client.

#include "gateway_client.h"

#include "gateway_exception.h"
#include "gateway_form_data.h"
#include "preferences_store.h"
#include "value_parsers.h"

#include <QUrl>

namespace kavrel {

namespace {

// Sends image generation and edit requests and resumes one left pending. materialize and recall
// pack their fields into a submit callback for imageCall, which runs it through an
// ImageRequestRecovery worker when the gateway reports support and otherwise sends it directly.
// _recovery creates that worker on first use and shares it through m_activeRecovery. An HTTP
// failure whose body still holds images is returned as a partial success instead of being thrown.
QString fallbackFor(ImageTaskKind kind)
{
    return kind == ImageTaskKind::Edit ? QStringLiteral("图片修改失败。") : QStringLiteral("图片生成失败。");
}

// The fields both image operations send, in this order.
OrderedFields imageFields(const QString &prompt, const QString &size, const QString &quality,
                          const QString &background, const QString &outputFormat, int clientBatchIndex,
                          std::optional<ImageMode> imageMode)
{
    // n is fixed at 1 and response_format at url; only image_mode may be absent.
    OrderedFields fields{{QStringLiteral("prompt"), prompt},
                         {QStringLiteral("n"), 1},
                         {QStringLiteral("size"), size},
                         {QStringLiteral("quality"), quality},
                         {QStringLiteral("background"), background},
                         {QStringLiteral("output_format"), outputFormat},
                         {QStringLiteral("response_format"), QStringLiteral("url")},
                         {QStringLiteral("client_batch_index"), clientBatchIndex}};
    if (imageMode)
        fields.append({QStringLiteral("image_mode"), imageModeValue(*imageMode)});
    return fields;
}

bool usableText(const QJsonValue &value)
{
    return value.isString() && !value.toString().trimmed().isEmpty();
}

} // namespace

QCoro::Task<QJsonObject> GatewayClient::imageCapabilities()
{
    // The user and origin are noted before the await because either may change while the coroutine
    // is suspended. A reply that belongs to the earlier session must not set the flag for the new
    // one, though its body is still returned to the caller.
    const std::optional<QString> user = m_sessionUserId;
    const QString origin = m_baseUrl;
    const QJsonObject body =
        co_await _getMap(QStringLiteral("/api/meta/image-capabilities"), QStringLiteral("读取图片参数失败。"));
    if (m_sessionUserId == user && m_baseUrl == origin) {
        const QJsonValue recovery = body.value(QLatin1String("request_recovery"));
        // Only a JSON true enables recovery. A missing request_recovery object, or an enabled
        // value of 1 or "true", gives false.
        m_requestRecoveryEnabled =
            recovery.isObject() && recovery.toObject().value(QLatin1String("enabled")) == QJsonValue(true);
    }
    co_return body;
}

HttpRequestOptions GatewayClient::imageRequestOptions(const std::optional<QString> &requestId,
                                                      std::stop_token stop) const
{
    HttpRequestOptions options;
    options.receiveTimeout = m_config.imageRequestTiming.requestTimeout;
    options.stopToken = std::move(stop);
    // The header is sent only with an id; the direct send in imageCall passes none.
    if (requestId)
        options.headers.append({QByteArrayLiteral("X-Image-Request-Id"), requestId->toUtf8()});
    return options;
}

QCoro::Task<HttpResponse> GatewayClient::submitGenerate(QByteArray body, std::optional<QString> requestId,
                                                        std::stop_token stop)
{
    co_return co_await m_http.send("POST", QStringLiteral("/api/images/generate"), body,
                                   imageRequestOptions(requestId, std::move(stop)));
}

QCoro::Task<HttpResponse> GatewayClient::submitEdit(OrderedFields fields, QString imagePath,
                                                    std::optional<QString> requestId, std::stop_token stop)
{
    // The multipart body is built afresh for every send: a resubmission needs its own.
    const MultipartBuilder parts = [fields, imagePath] { return formDataParts(fields, imagePath); };
    co_return co_await m_http.sendMultipart("POST", QStringLiteral("/api/images/edit"), parts,
                                            imageRequestOptions(requestId, std::move(stop)));
}

QCoro::Task<QJsonObject> GatewayClient::materialize(QString prompt, QString size, QString quality, QString background,
                                                    QString outputFormat, int clientBatchIndex,
                                                    std::optional<ImageMode> imageMode)
{
    // The fields must be built before prompt is moved into imageCall below. The body is serialised
    // once, so every submission by the callback carries the same bytes.
    const QByteArray body =
        toJsonBody(imageFields(prompt, size, quality, background, outputFormat, clientBatchIndex, imageMode));
    // The callback is a plain function that returns submitGenerate's task. That coroutine takes
    // its arguments by value, so they live in its own frame, but the captured this requires the
    // client to outlive any use of the callback.
    const ImageRequestSubmit submit = [this, body](std::optional<QString> requestId, std::stop_token stop) {
        return submitGenerate(body, std::move(requestId), std::move(stop));
    };
    co_return co_await imageCall(ImageTaskKind::Generate, std::move(prompt), submit);
}

QCoro::Task<QJsonObject> GatewayClient::recall(QString prompt, QString imagePath, QString size, QString quality,
                                               QString background, QString outputFormat, int clientBatchIndex,
                                               std::optional<ImageMode> imageMode)
{
    const OrderedFields fields =
        imageFields(prompt, size, quality, background, outputFormat, clientBatchIndex, imageMode);
    // Captures the fields and the image path, not a finished body, because submitEdit assembles
    // the multipart parts for each send.
    const ImageRequestSubmit submit = [this, fields, imagePath](std::optional<QString> requestId,
                                                                std::stop_token stop) {
        return submitEdit(fields, imagePath, std::move(requestId), std::move(stop));
    };
    co_return co_await imageCall(ImageTaskKind::Edit, std::move(prompt), submit);
}

QCoro::Task<QJsonObject> GatewayClient::imageCall(ImageTaskKind kind, QString prompt, ImageRequestSubmit submit)
{
    std::exception_ptr failure;
    try {
        // Inside the try, so that a failed capability query or a changed session also ends in the
        // gatewayException below.
        const std::shared_ptr<ImageRequestRecovery> worker = co_await _recovery(true);
        if (worker)
            co_return co_await worker->run(kind, std::move(prompt), std::move(submit));
        // Without a worker the request goes out without a request id, and only the session's stop
        // token can cancel it.
        const HttpResponse reply = co_await submit(std::nullopt, m_sessionStop.get_token());
        co_return requireObject(reply.body);
    } catch (const HttpFailure &http) {
        // A failed status does not rule out finished images, so the body is examined before the
        // error is kept.
        if (std::optional<QJsonObject> partial = _partialImageResponse(http.body))
            co_return std::move(*partial);
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached only from the catch blocks, each of which has set failure. The kind selects the
    // fallback text.
    throw gatewayException(failure, fallbackFor(kind));
}

QCoro::Task<std::shared_ptr<ImageRequestRecovery>> GatewayClient::_recovery(bool checkSupport)
{
    const std::optional<QString> user = m_sessionUserId;
    if (!user)
        co_return std::shared_ptr<ImageRequestRecovery>();
    const QString origin = m_baseUrl;
    // Called for its side effect on m_requestRecoveryEnabled; the returned body is not needed.
    if (checkSupport && !m_requestRecoveryEnabled)
        co_await imageCapabilities();
    // The await above may have let the session change. Without this test the worker would be
    // created with the storage key of a different user or gateway.
    if (m_sessionUserId != user || m_baseUrl != origin)
        throw GatewayException(QStringLiteral("账号或服务器已切换，请重新操作。"));
    // A null worker is no error: it tells imageCall to send directly. With checkSupport false this
    // step is passed over, so a stored request can be resumed without asking for support.
    if (checkSupport && m_requestRecoveryEnabled != true)
        co_return std::shared_ptr<ImageRequestRecovery>();
    // Returned as a copy: QCoro's return_value moves from any non-const lvalue it is given.
    if (m_activeRecovery)
        co_return std::shared_ptr<ImageRequestRecovery>(m_activeRecovery);
    if (!m_config.preferences)
        throw LocalError(QString());
    // The key is computed here, right after the session check and with no await between, so it
    // matches the user and origin just verified.
    m_activeRecovery = std::make_shared<ImageRequestRecovery>(*this, *m_config.preferences, _imageRequestStorageKey(),
                                                              m_config.imageRequestTiming);
    co_return std::shared_ptr<ImageRequestRecovery>(m_activeRecovery);
}

// Gives each user on each gateway a separate key. A base of "a/b" and user "7" give
// pending_image_request_a%2Fb_7.
QString GatewayClient::_imageRequestStorageKey() const
{
    // The origin encoded as a URI component, so that each gateway keeps its own record.
    return QStringLiteral("pending_image_request_") + QString::fromLatin1(QUrl::toPercentEncoding(m_baseUrl, "!*'()")) +
           u'_' + m_sessionUserId.value_or(QString());
}

QCoro::Task<std::optional<QJsonObject>> GatewayClient::pendingImageRequest()
{
    // While the worker is busy its request is still running, so it is not reported as pending.
    if (!m_sessionUserId || (m_activeRecovery && m_activeRecovery->isBusy()))
        co_return std::nullopt;
    // Looking in the store first avoids creating a worker when nothing is saved, and avoids the
    // LocalError that _recovery throws without preferences.
    if (!m_config.preferences || !m_config.preferences->contains(_imageRequestStorageKey()))
        co_return std::nullopt;
    const std::shared_ptr<ImageRequestRecovery> worker = co_await _recovery(false);
    co_return worker ? worker->pending() : std::nullopt;
}

QCoro::Task<std::optional<QJsonObject>> GatewayClient::recoverPendingImageRequest()
{
    // Stands until the record has been read, so a failure before that point is reported with the
    // generation text.
    ImageTaskKind kind = ImageTaskKind::Generate;
    std::exception_ptr failure;
    try {
        const std::shared_ptr<ImageRequestRecovery> worker = co_await _recovery(false);
        if (!worker)
            co_return std::nullopt;
        // Read before resume, because the kind must already be known if resume throws.
        if (const std::optional<QJsonObject> record = worker->pending();
            record && record->value(QLatin1String("action")).toString() == QLatin1String("edit"))
            kind = ImageTaskKind::Edit;
        co_return co_await worker->resume();
    } catch (...) {
        failure = std::current_exception();
    }
    throw gatewayException(failure, fallbackFor(kind));
}

// Searches a reply of unknown nesting for an image. An array counts if any element does, and an
// object if an image key or a container key leads to one. {"data":[{"url":"x"}]} is usable, while
// {"data":[{"url":" "}]} and a bare string in an array are not.
bool GatewayClient::_hasUsableImage(const QJsonValue &value)
{
    if (value.isArray()) {
        const QJsonArray items = value.toArray();
        return std::any_of(items.begin(), items.end(), [](const QJsonValue &item) { return _hasUsableImage(item); });
    }
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    for (const char *key : {"url", "image_url", "b64_json", "image", "src"}) {
        const QJsonValue entry = object.value(QLatin1String(key));
        // An image key may hold the text itself or an object around it, as in
        // {"image":{"url":"x"}}.
        if (usableText(entry) || (entry.isObject() && _hasUsableImage(entry)))
            return true;
    }
    for (const char *key : {"data", "images", "items", "results", "output"}) {
        if (_hasUsableImage(object.value(QLatin1String(key))))
            return true;
    }
    return false;
}

std::optional<QJsonObject> GatewayClient::_partialImageResponse(const QJsonValue &body)
{
    if (!body.isObject() || !_hasUsableImage(body))
        return std::nullopt;
    QJsonObject partial = body.toObject();
    // Order matters, since the first occurrence of a text is the one kept: entries of errors come
    // first, then detail, message and error.
    QList<QJsonValue> sources;
    const QJsonValue errors = partial.value(QLatin1String("errors"));
    if (errors.isArray()) {
        for (const QJsonValue &error : errors.toArray())
            sources.append(error);
    }
    for (const char *key : {"detail", "message", "error"})
        sources.append(partial.value(QLatin1String(key)));

    QStringList texts;
    for (const QJsonValue &source : std::as_const(sources)) {
        // Comparing after trimming merges repeats. With errors ["quota"], detail "bad size" and
        // message " quota ", the result is ["quota","bad size"].
        const QString text = textOr(source).trimmed();
        if (!text.isEmpty() && !texts.contains(text))
            texts.append(text);
    }
    // The merged list takes the place of errors, as an empty array if no text was found. The other
    // fields, images included, stay as received, and partial_success lets the caller tell this
    // from a full result.
    partial.insert(QStringLiteral("errors"), QJsonArray::fromStringList(texts));
    partial.insert(QStringLiteral("partial_success"), true);
    return partial;
}

} // namespace kavrel
