#pragma once

#include "async_value.h"
#include "image_tasks.h"
#include "observable.h"

#include <QJsonObject>
#include <QObject>

#include <QCoroTask>

#include <variant>

namespace kavrel {

class SessionStore;

/// How a stored request record shows as a running task: its action ("edit" or else generate),
/// its image count ("count"; 1 when missing or unreadable) and its start ("created_at"; now when
/// missing or unreadable), with no image received yet.
[[nodiscard]] ImageTaskProgress _pendingRequestProgress(const QJsonObject &record);

/// Brings back the outcome of an image request left open by an earlier run or a lost
/// connection: the signed-in user's pending record is shown as a running task while the gateway
/// is polled, and the images (or the failure) land in the results of the matching task holder.
class ImageRequestResumeJob final : public QObject
{
    Q_OBJECT

public:
    explicit ImageRequestResumeJob(SessionStore &store, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImageRequestResumeJob)

    /// Loading while the resumption started by read() runs, then done. It never holds an error:
    /// failures of the resumed request go to the task holder's results.
    Observable<AsyncValue<std::monostate>> state{AsyncValue<std::monostate>::withData({})};

    /// Starts the resumption unless it already ran (or runs) since the last invalidate().
    void read();
    /// Lets the next read() run the resumption again.
    void invalidate();
    /// The resumption itself; returns when it has ended. Does nothing while a task runs.
    QCoro::Task<void> run();

private:
    SessionStore &m_store;
    bool m_started = false;
};

} // namespace kavrel
