#pragma once

#include "gateway_http.h"
#include "image_task_kind.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>

namespace kavrel {

class GatewayClient;
class GatewayException;
class PreferencesStore;

/// The waits of image requests. Tests shorten them; the program uses the defaults.
struct ImageRequestTiming
{
    /// Pause between two status polls.
    std::chrono::milliseconds pause{3'000};
    /// Longest wait for one status poll's answer.
    std::chrono::milliseconds pollTimeout{15'000};
    /// Longest wait for an image request to be sent and for its answer (generation is slow).
    std::chrono::milliseconds requestTimeout{1'200'000};
};

/// Sends one image request (the worker is generic over the two image operations through it); `requestId` goes into "X-Image-Request-Id" when present, and
/// `stop` abandons the request. Throws HttpFailure (or another error for local failures).
using ImageRequestSubmit = std::function<QCoro::Task<HttpResponse>(std::optional<QString> requestId,
                                                                   std::stop_token stop)>;

/// Whether a failed image request may still have reached the gateway and should be polled for
/// rather than reported: a broken or timed-out connection, or a 502/503/504 from a proxy.
[[nodiscard]] bool isRecoverableImageConnection(std::exception_ptr failure);

/// The pending request record held in the preferences under a worker's storage key: the object
/// when `stored` is the JSON text of an object with a non-empty text "request_id"; none for
/// anything else (such a record cannot be resumed).
[[nodiscard]] std::optional<QJsonObject> readPendingImageRequest(const QJsonValue &stored);

/// The HTTP status that a final request-status answer reports under "response_status" (a number,
/// or its text), truncated to an integer. None when it is not a finite number an int can hold:
/// the outcome is then no success, whatever the value.
[[nodiscard]] std::optional<int> finalResponseStatus(const QJsonObject &statusAnswer);

/// Runs image requests so that no image the gateway produced is lost. Before a request leaves
/// the client, a record of it (with a fresh request id) is written to the preferences store;
/// when the answer is lost or deferred (202), the worker polls the gateway for that very request
/// until its outcome is known, and removes the record only then. A record left behind by a
/// closed program or a stopped worker is resumed by resume().
///
/// One worker exists per gateway client and session user; the client stops and drops it when the
/// user changes. Callers keep a shared_ptr to it while they await it.
class ImageRequestRecovery final : public QObject
{
    Q_OBJECT

public:
    /// `storageKey` names the record of this gateway and user in `preferences`.
    ImageRequestRecovery(GatewayClient &client, PreferencesStore &preferences, QString storageKey,
                         ImageRequestTiming timing = {}, QObject *parent = nullptr);
    ~ImageRequestRecovery() override;
    Q_DISABLE_COPY_MOVE(ImageRequestRecovery)

    /// Runs one image request of `action` for `prompt` through `submit`, recorded until its
    /// outcome is known. Returns the gateway's final answer body; throws GatewayException for the
    /// worker's own failures and HttpFailure for a definite failure of the request (its body may
    /// still hold images). Refuses to start while another request of this user is pending.
    QCoro::Task<QJsonObject> run(ImageTaskKind action, QString prompt, ImageRequestSubmit submit);
    /// Polls the gateway for request `requestId` until its outcome is known. With a `submit`, a
    /// request the gateway never received is sent again under the same id; without one, that
    /// ends the recovery with a failure.
    QCoro::Task<QJsonObject> _recover(QString requestId, ImageRequestSubmit submit);
    /// Settles the stored record: its final answer, or none when there is nothing to resume (no
    /// record, or the worker is busy).
    QCoro::Task<std::optional<QJsonObject>> resume();
    /// The stored record, or none. A record that cannot be read (not JSON, not an object, no
    /// text "request_id") is removed and counts as none.
    [[nodiscard]] std::optional<QJsonObject> pending();
    /// Ends the worker for good: every wait ends at once with the "session ended" failure and
    /// every request in flight is abandoned; the record stays for its user.
    void stop();

    [[nodiscard]] bool isStopped() const { return m_stopped; }
    [[nodiscard]] bool isBusy() const { return m_busy; }
    [[nodiscard]] const QString &storageKey() const { return m_storageKey; }

Q_SIGNALS:
    void stopped();

private:
    class BusyScope;

    /// Waits the pause between polls, or less when the worker stops.
    QCoro::Task<void> _pause();
    /// Awaits `operation` and turns its outcome into the "session ended" failure once stopped.
    QCoro::Task<HttpResponse> _untilStop(QCoro::Task<HttpResponse> operation);
    /// Removes the record.
    void _clear();
    /// Judges the answer or failure of a submission: the final body, none when the outcome has
    /// to be polled for; throws when the request failed for good (the record is then removed).
    std::optional<QJsonObject> judgeSubmission(const QString &requestId, const std::optional<HttpResponse> &reply,
                                               std::exception_ptr failure);
    [[nodiscard]] GatewayException ended() const;
    void report(const std::optional<QString> &status) const;

    GatewayClient &m_client;
    PreferencesStore &m_preferences;
    QString m_storageKey;
    ImageRequestTiming m_timing;
    bool m_busy = false;
    bool m_stopped = false;
    std::stop_source m_stop;
};

} // namespace kavrel
