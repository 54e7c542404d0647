/*
 * Sends an image request under a stored record and, when the answer is lost or deferred, polls the
 * gateway until that request has an outcome. A new request is written to the preferences before it
 * is submitted, then judged: a final body or a definite failure removes the record, and anything
 * else goes on to the polling loop. Resuming enters the same loop with the id from the record, but
 * without the means to submit again. A busy flag keeps the two from overlapping, and a stop flag,
 * checked after each wait and before the record is removed, leaves the record in place for a later
 * resume.
 */
#include "image_request_recovery.h"

#include "gateway_client.h"
#include "gateway_exception.h"
#include "http_failure.h"
#include "logging.h"
#include "preferences_store.h"
#include "value_parsers.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimer>

#include <QCoroTimer>

#include <array>
#include <cmath>
#include <limits>

namespace kavrel {

namespace {

const QString kPendingConflict = QStringLiteral("已有图片结果等待找回，请先恢复原请求。");
const QString kStatusConnectionLost = QStringLiteral("连接中断，正在找回原请求的图片结果，请勿重复提交。");
const QString kStatusStillRunning = QStringLiteral("服务器仍在处理原请求，完成后会自动显示图片。");
const QString kStatusNetworkDown = QStringLiteral("网络暂不可用，恢复连接后会继续找回图片结果。");
// Compared letter for letter with the "detail" of a 404 in _recover(). If the text differs from
// the gateway's, a request that never arrived is no longer recognised and is not sent again.
const QString kRequestUnknown = QStringLiteral("图片请求不存在。");

// "kavrel_" and 40 hexadecimal digits from the system's secure random source: the gateway runs
// each id at most once, so ids must never collide or be guessable.
QString newRequestId()
{
    // Five 32-bit words are 20 bytes, which toHex() writes as 40 digits.
    std::array<quint32, 5> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    const QByteArray bytes(reinterpret_cast<const char *>(words.data()), sizeof(words));
    return QStringLiteral("kavrel_") + QString::fromLatin1(bytes.toHex());
}

// Copies the HttpFailure out of a captured exception, so callers can inspect it and still rethrow
// the original. Any other exception gives none. `failure` must not be null, since rethrowing a
// null pointer is undefined.
std::optional<HttpFailure> httpFailureOf(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const HttpFailure &http) {
        return http;
    } catch (...) {
        return std::nullopt;
    }
}

// A final answer: anything but 202 whose body carries the image list.
std::optional<QJsonObject> finalBody(const HttpResponse &reply)
{
    // An empty "data" list still counts as final; a 200 without the list does not, and is polled
    // for like a 202.
    if (reply.status != 202 && reply.body.isObject() && reply.body.toObject().value(QLatin1String("data")).isArray())
        return reply.body.toObject();
    return std::nullopt;
}

} // namespace

bool isRecoverableImageConnection(std::exception_ptr failure)
{
    const std::optional<HttpFailure> http = httpFailureOf(failure);
    if (!http)
        return false;
    // The four connection kinds count whatever the status. Kind Other counts when no response
    // came; otherwise the status decides, so a bad response with 503 is polled for and one with
    // 500 is reported.
    switch (http->kind) {
    case HttpFailureKind::ConnectionError:
    case HttpFailureKind::ConnectTimeout:
    case HttpFailureKind::SendTimeout:
    case HttpFailureKind::ReceiveTimeout:
        return true;
    case HttpFailureKind::Other:
        if (!http->hasResponse())
            return true;
        break;
    default:
        break;
    }
    return http->status == 502 || http->status == 503 || http->status == 504;
}

/// Marks the worker busy for one run or resume; afterwards the status text is cleared.
class ImageRequestRecovery::BusyScope final
{
public:
    explicit BusyScope(ImageRequestRecovery &worker) : m_worker(worker) { m_worker.m_busy = true; }
    ~BusyScope()
    {
        // Runs on each way out of run() or resume(), exceptions included, so a failed request
        // cannot leave the worker refusing new ones.
        m_worker.m_busy = false;
        m_worker.report(std::nullopt);
    }
    Q_DISABLE_COPY_MOVE(BusyScope)

private:
    ImageRequestRecovery &m_worker;
};

ImageRequestRecovery::ImageRequestRecovery(GatewayClient &client, PreferencesStore &preferences, QString storageKey,
                                           ImageRequestTiming timing, QObject *parent)
    : QObject(parent), m_client(client), m_preferences(preferences), m_storageKey(std::move(storageKey)),
      m_timing(timing)
{
}

ImageRequestRecovery::~ImageRequestRecovery()
{
    m_stop.request_stop();
}

GatewayException ImageRequestRecovery::ended() const
{
    return GatewayException(QStringLiteral("当前会话已结束；原图片请求保留在原账号下。"));
}

void ImageRequestRecovery::report(const std::optional<QString> &status) const
{
    m_client.reportRecoveryStatus(status);
}

void ImageRequestRecovery::stop()
{
    const bool first = !m_stopped;
    // Set before the stop token fires: a wait may be resumed from within request_stop(), and
    // _untilStop() tells a stop from an ordinary failure by this flag alone.
    m_stopped = true;
    if (first) {
        m_stop.request_stop();
        Q_EMIT stopped();
    }
    report(std::nullopt);
}

std::optional<QJsonObject> readPendingImageRequest(const QJsonValue &stored)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8(), &error);
    const QJsonObject record = document.object();
    // A value that is not a string reads as empty text and fails to parse. An empty id is refused
    // because the status path could not name a request with it.
    if (stored.isString() && error.error == QJsonParseError::NoError && document.isObject() &&
        record.value(QLatin1String("request_id")).isString() &&
        !record.value(QLatin1String("request_id")).toString().isEmpty())
        return record;
    return std::nullopt;
}

std::optional<QJsonObject> ImageRequestRecovery::pending()
{
    if (!m_preferences.contains(m_storageKey))
        return std::nullopt;
    if (std::optional<QJsonObject> record = readPendingImageRequest(m_preferences.value(m_storageKey)))
        return record;
    // Nothing can be resumed from such a record, and keeping it would refuse every new request.
    qCWarning(lcGateway) << "discarding an unreadable pending image request record";
    // A failed removal is only logged: the result is still none, and the next run() overwrites the
    // record under the same key.
    if (!m_preferences.remove(m_storageKey))
        qCWarning(lcGateway) << "could not remove the unreadable record";
    return std::nullopt;
}

void ImageRequestRecovery::_clear()
{
    // Comes before the removal, so a stopped worker can never delete the record that a later
    // resume() needs.
    if (m_stopped)
        throw ended();
    if (!m_preferences.remove(m_storageKey))
        throw GatewayException(QStringLiteral("无法保存图片请求状态，请重新打开应用核对结果。"));
}

std::optional<int> finalResponseStatus(const QJsonObject &statusAnswer)
{
    bool ok = false;
    const double number = textOr(statusAnswer.value(QLatin1String("response_status"))).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number))
        return std::nullopt;
    // Truncated before the range check, because converting a double outside the range of int is
    // undefined. For example "200" and 200.9 both give 200, while 3e9 gives none.
    const double whole = std::trunc(number);
    if (whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(whole);
}

QCoro::Task<void> ImageRequestRecovery::_pause()
{
    if (!m_stopped) {
        // The timer is also the context of the connection below, so the lambda's reference to it
        // ends with the timer when the pause is over.
        QTimer timer;
        timer.setSingleShot(true);
        // Stopping cuts the pause short; the timer fires from the event loop, not from stop().
        connect(this, &ImageRequestRecovery::stopped, &timer, [&timer] { timer.start(0); });
        timer.start(m_timing.pause);
        co_await timer;
    }
    if (m_stopped)
        throw ended();
}

QCoro::Task<HttpResponse> ImageRequestRecovery::_untilStop(QCoro::Task<HttpResponse> operation)
{
    // The operation carries the worker's stop token, so stopping abandons it at once.
    std::exception_ptr failure;
    std::optional<HttpResponse> reply;
    try {
        reply = co_await std::move(operation);
    } catch (...) {
        failure = std::current_exception();
    }
    // The stop wins even over an answer that did arrive: it is dropped, and the record stays so
    // that the result can be fetched again.
    if (m_stopped)
        throw ended();
    if (failure)
        std::rethrow_exception(failure);
    co_return std::move(*reply);
}

std::optional<QJsonObject> ImageRequestRecovery::judgeSubmission(const QString &requestId,
                                                                 const std::optional<HttpResponse> &reply,
                                                                 std::exception_ptr failure)
{
    if (!failure) {
        const std::optional<QJsonObject> body = finalBody(*reply);
        if (body)
            _clear();
        return body;
    }
    if (m_stopped)
        throw ended();
    const std::optional<HttpFailure> http = httpFailureOf(failure);
    // A failure that names this very id is the gateway's own verdict on the request. It ends the
    // request even with a 503, which would otherwise be polled for.
    const bool sameRequest =
        http && textOr(http->body.toObject().value(QLatin1String("image_request_id"))) == requestId;
    if (sameRequest || !isRecoverableImageConnection(failure)) {
        _clear();
        std::rethrow_exception(failure);
    }
    return std::nullopt;
}

QCoro::Task<QJsonObject> ImageRequestRecovery::run(ImageTaskKind action, QString prompt, ImageRequestSubmit submit)
{
    // Checked before BusyScope is created, so a refused call does not clear the flag and status
    // text of the one in progress. No wait lies between the two, so two calls cannot both pass.
    if (m_busy || pending())
        throw GatewayException(kPendingConflict);
    const BusyScope busy(*this);
    const QString requestId = newRequestId();
    if (m_stopped)
        throw ended();

    const QJsonObject record{
        {QStringLiteral("request_id"), requestId},
        {QStringLiteral("action"), imageTaskKindValue(action)},
        {QStringLiteral("prompt"), prompt},
        {QStringLiteral("count"), 1},
        {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    const QString recordText = QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
    // Must succeed before submit() is called: without a stored id, an answer lost after this point
    // could not be found again.
    if (!m_preferences.setValue(m_storageKey, recordText))
        throw GatewayException(QStringLiteral("无法保存图片请求，请稍后重试。"));
    if (m_stopped)
        throw ended();

    std::optional<HttpResponse> reply;
    // The failure is carried out of the handler because co_await is not allowed inside a catch
    // block, and judging it may lead to more waiting.
    std::exception_ptr failure;
    try {
        reply = co_await _untilStop(submit(requestId, m_stop.get_token()));
    } catch (...) {
        failure = std::current_exception();
    }
    if (const std::optional<QJsonObject> body = judgeSubmission(requestId, reply, failure))
        co_return *body;
    co_return co_await _recover(requestId, std::move(submit));
}

QCoro::Task<QJsonObject> ImageRequestRecovery::_recover(QString requestId, ImageRequestSubmit submit)
{
    report(kStatusConnectionLost);
    HttpRequestOptions pollOptions;
    pollOptions.receiveTimeout = m_timing.pollTimeout;
    pollOptions.stopToken = m_stop.get_token();
    // On a resume the id comes from stored text, so it is encoded rather than assumed to be plain
    // hexadecimal.
    const QString statusPath = QStringLiteral("/api/images/requests/") + encodePathSegment(requestId);

    // There is no limit on attempts: the loop ends by an outcome, a stop or a failure that polling
    // cannot mend.
    for (;;) {
        if (m_stopped)
            throw ended();

        std::optional<HttpResponse> poll;
        std::exception_ptr failure;
        try {
            poll = co_await _untilStop(m_client.send("GET", statusPath, std::nullopt, pollOptions));
        } catch (...) {
            failure = std::current_exception();
        }

        if (!failure) {
            const QJsonObject status = requireObject(poll->body);
            const QString state = textOr(status.value(QLatin1String("status")));
            if (state == QLatin1String("completed") || state == QLatin1String("failed")) {
                const QJsonValue response = status.value(QLatin1String("response"));
                const std::optional<int> responseStatus = finalResponseStatus(status);
                _clear();
                // The reported status decides, not the word in "status": "completed" with 404 is
                // thrown as a failure, and so is a status that cannot be read.
                if (responseStatus && *responseStatus < 400)
                    co_return response.toObject();
                // A status that cannot be read is carried as none: the answer's detail and the
                // caller's fallback then speak, and no made-up status reaches the caller.
                throw HttpFailure(HttpFailureKind::BadResponse,
                                  QStringLiteral("image request finished with status ") +
                                      textOr(status.value(QLatin1String("response_status"))),
                                  responseStatus, response);
            }
            if (state == QLatin1String("interrupted")) {
                _clear();
                const QString detail = textOr(status.value(QLatin1String("detail"))).trimmed();
                throw GatewayException(detail.isEmpty() ? QStringLiteral("图片结果尚未确认，请先查看图片记录。") : detail);
            }
            // The record is kept here, since an unknown state does not settle the request;
            // resume() can ask again.
            if (state != QLatin1String("running"))
                throw GatewayException(QStringLiteral("无法确认图片请求状态，请先查看图片记录。"));
            report(kStatusStillRunning);
            co_await _pause();
            continue;
        }

        if (m_stopped)
            throw ended();
        const std::optional<HttpFailure> http = httpFailureOf(failure);
        if (!http)
            std::rethrow_exception(failure);
        const bool neverArrived = http->status == 404 && http->body.isObject() &&
                                  http->body.toObject().value(QLatin1String("detail")).toString() == kRequestUnknown;
        if (neverArrived && !submit) {
            _clear();
            throw GatewayException(QStringLiteral("原请求未送达服务器，请重新提交图片生成。"));
        }
        // Sent again under the same id, so a first submission that arrives late is not run twice.
        // Without a final body the loop pauses and polls again.
        if (neverArrived) {
            std::optional<HttpResponse> reply;
            std::exception_ptr submitFailure;
            try {
                reply = co_await _untilStop(submit(requestId, m_stop.get_token()));
            } catch (...) {
                submitFailure = std::current_exception();
            }
            if (const std::optional<QJsonObject> body = judgeSubmission(requestId, reply, submitFailure))
                co_return *body;
        } else if (!isRecoverableImageConnection(failure)) {
            // Thrown without removing the record: a poll that was refused says nothing about the
            // image request itself.
            std::rethrow_exception(failure);
        }
        report(kStatusNetworkDown);
        co_await _pause();
    }
}

QCoro::Task<std::optional<QJsonObject>> ImageRequestRecovery::resume()
{
    if (m_busy)
        co_return std::nullopt;
    const std::optional<QJsonObject> record = pending();
    if (!record)
        co_return std::nullopt;
    const BusyScope busy(*this);
    // The empty submit makes _recover() end with a failure, and remove the record, if the gateway
    // does not know the id.
    co_return co_await _recover(record->value(QLatin1String("request_id")).toString(), ImageRequestSubmit());
}

} // namespace kavrel
