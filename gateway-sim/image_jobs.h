#pragma once

#include "http_helpers.h"
#include "image_drawing.h"
#include "image_faults.h"

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>

namespace kavrel::sim {

class HistoryStore;
class MediaStore;
class SimState;

/// Quota one image costs in each image mode.
inline constexpr int kGeneralQuotaPerImage = 1;
inline constexpr int kVipQuotaPerImage = 2;
/// The host that image addresses name. It is not the gateway: clients must fetch "/files/" paths
/// from the gateway they talk to, whatever host an address names.
inline constexpr char kMediaHost[] = "https://media.kavrel.invalid";

/// One image asked for, checked and resolved.
struct ImageOrder
{
    QString action; ///< "generate" or "edit"
    QString prompt;
    ImageLook look;
    QString background;
    QString responseFormat; ///< "url" or "b64_json"
    QString imageMode;      ///< "vip" or "general"
    int batchIndex = 1;
    QImage source; ///< the picture to edit
};

/// The image work of the gateway: each submission becomes a job that draws one image, charges the
/// owner's quota and keeps its outcome, so that the client can poll it by its request id. A request
/// id that was seen before never runs or charges again: its submission is answered from the job.
class ImageJobs final : public QObject
{
    Q_OBJECT

public:
    /// Every image made and every failure is recorded in `history`.
    ImageJobs(SimState &state, MediaStore &media, HistoryStore &history, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(ImageJobs)

    /// What the tests script.
    ImageFaults faults;

    /// One image submission of `userId`, with the client's request id or an empty one.
    [[nodiscard]] SimResponse submit(const QString &userId, const QString &requestId, ImageOrder order);
    /// The status answer for a request id of `userId`.
    [[nodiscard]] SimResponse status(const QString &userId, const QString &requestId);

    /// How many times the work of a request id started (a client's repeat must leave it at 1).
    [[nodiscard]] int runCount(const QString &requestId) const { return m_runCounts.value(requestId); }
    /// How many image submissions arrived, repeats and refused ones included.
    [[nodiscard]] int submissionCount() const { return m_submissions; }

Q_SIGNALS:
    /// The work of a request was accepted (an empty id for a submission without one).
    void accepted(const QString &requestId);
    /// The work of a request with a client request id ended; its outcome can be polled.
    void finished(const QString &requestId);
    /// Work that ended outside a request changed the saved state (quota).
    void stateChanged();

private:
    struct Job
    {
        QString requestId; ///< empty when the client sent none
        QString ownerId;
        ImageOrder order;
        QDateTime createdAt;
        QString status = QStringLiteral("running");
        QJsonObject response;
        QByteArray picture; ///< the image made, for the history
        int responseStatus = 0;
        QString detail;
        /// Submissions held until the work is done.
        QList<std::shared_ptr<LaterAnswer>> waiting;
    };

    /// Ends the work of a job and answers the submissions held for it; returns that answer.
    SimResponse finish(const QString &key);
    void complete(Job &job, bool withImageFailure);
    [[nodiscard]] SimResponse directAnswer(const Job &job) const;
    [[nodiscard]] QJsonObject imageItem(Job &job);
    [[nodiscard]] QJsonObject runningBody(const Job &job) const;
    [[nodiscard]] SimResponse refusal(int status, const QString &detail, const QString &requestId) const;
    /// Adds the job's outcome to its owner's history: the image made, or the failure.
    void recordHistory(const Job &job, const QByteArray &picture, const QString &errorMessage);

    SimState &m_state;
    MediaStore &m_media;
    HistoryStore &m_history;
    QHash<QString, Job> m_jobs; ///< by request id; submissions without one get a key of their own
    QHash<QString, int> m_runCounts;
    int m_submissions = 0;
    int m_anonymousJobs = 0;
    int m_imageNumber = 0;
};

} // namespace kavrel::sim
