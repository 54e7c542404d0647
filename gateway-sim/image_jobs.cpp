/*
 * Runs image orders as jobs, from submission through drawing, charging and history to the answer.
 * submit() refuses or stores a job, then has finish() run at once or from a timer, depending on
 * `faults`. finish() settles the job's status, completes the answers waiting on it and announces
 * jobs that have a request id. Those jobs stay in the table, so that status() and repeated
 * submissions are answered from the stored result; anonymous ones are removed once answered.
 */
#include "image_jobs.h"

#include "history_store.h"
#include "media_store.h"
#include "sim_logging.h"
#include "sim_state.h"

#include <QJsonArray>
#include <QTimer>

#include <algorithm>

namespace kavrel::sim {

namespace {

const QString kFailedDetail = QStringLiteral("上游返回异常：图片已生成，但后续处理失败。");
const QString kInterruptedDetail = QStringLiteral("上游连接中断，本次图片未完成，未扣除额度。");
// directAnswer() has no branch of its own for this status, so a direct answer falls through to its
// 500.
const QString kUnknownStatus = QStringLiteral("unknown");

QString kindLabel(const QString &action)
{
    return action == QLatin1String("edit") ? QStringLiteral("改图") : QStringLiteral("生图");
}

// Any mode other than "vip" is priced as a general image.
int quotaCost(const QString &imageMode)
{
    return imageMode == QLatin1String("vip") ? kVipQuotaPerImage : kGeneralQuotaPerImage;
}

// Returns a reference into the pair, so that complete() can raise the counter in place. Any action
// but "edit" counts as generating.
Allowance &allowanceOf(AllowancePair &pair, const QString &action)
{
    return action == QLatin1String("edit") ? pair.edit : pair.generate;
}

const Allowance &allowanceOf(const AllowancePair &pair, const QString &action)
{
    return action == QLatin1String("edit") ? pair.edit : pair.generate;
}

QString sizeText(const QSize &size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

ImageJobs::ImageJobs(SimState &state, MediaStore &media, HistoryStore &history, QObject *parent)
    : QObject(parent), m_state(state), m_media(media), m_history(history)
{
}

SimResponse ImageJobs::refusal(int status, const QString &detail, const QString &requestId) const
{
    QJsonObject body{{QStringLiteral("detail"), detail}};
    if (!requestId.isEmpty())
        body.insert(QStringLiteral("image_request_id"), requestId);
    return jsonResponse(body, status);
}

// Also the base of the answer for finished jobs: status() adds the outcome to it. The status is
// the job's current one, not a fixed "running".
QJsonObject ImageJobs::runningBody(const Job &job) const
{
    QJsonObject body{{QStringLiteral("status"), job.status},
                     {QStringLiteral("action"), job.order.action},
                     {QStringLiteral("created_at"), job.createdAt.toString(Qt::ISODateWithMs)}};
    if (!job.requestId.isEmpty())
        body.insert(QStringLiteral("image_request_id"), job.requestId);
    return body;
}

// The order of checks matters: a known request id is answered before user and quota are looked at,
// so a repeat still gets its result when the first run used up the allowance. The quota is only
// checked here; complete() does the charging.
SimResponse ImageJobs::submit(const QString &userId, const QString &requestId, ImageOrder order)
{
    // Counts each call, repeats and refusals included, whereas m_runCounts rises only when a job
    // is really started.
    ++m_submissions;

    // A request id seen before: answer from its job, never run it again.
    if (!requestId.isEmpty()) {
        const auto it = m_jobs.constFind(requestId);
        if (it != m_jobs.constEnd()) {
            if (it->ownerId != userId)
                return refusal(409, QStringLiteral("图片请求编号已被占用。"), requestId);
            return it->status == QLatin1String("running") ? jsonResponse(runningBody(*it), 202) : directAnswer(*it);
        }
    }

    const SimUser *user = m_state.user(userId);
    if (!user)
        return notAuthenticated();
    const Allowance &allowance = allowanceOf(user->quota, order.action);
    if (!allowance.unlimited && allowance.total - allowance.used < quotaCost(order.imageMode))
        return refusal(403, QStringLiteral("%1额度不足（quota exhausted）。").arg(kindLabel(order.action)), requestId);

    // The leading line break keeps anonymous keys apart from real ids: the first anonymous job is
    // stored under "\n1" and cannot collide with a request id "1".
    const QString key = requestId.isEmpty() ? QStringLiteral("\n%1").arg(++m_anonymousJobs) : requestId;
    Job job;
    job.requestId = requestId;
    job.ownerId = userId;
    job.order = std::move(order);
    job.createdAt = m_state.now();
    m_jobs.insert(key, job);
    if (!requestId.isEmpty())
        ++m_runCounts[requestId];
    qCDebug(lcSim) << "image work accepted:" << key.trimmed();
    // Emitted once the job is in the table, so a receiver can already look it up by its request
    // id.
    emit accepted(requestId);

    SimResponse answer;
    if (faults.workTime.count() <= 0) {
        // The work is over when this returns. An anonymous client could never poll for the
        // outcome, so `acceptOnly` leaves its direct answer alone.
        answer = finish(key);
        if (faults.acceptOnly && !requestId.isEmpty())
            answer = jsonResponse(runningBody(m_jobs.value(key)), 202);
    } else {
        // The lambda holds the key and no reference to the job, because later insertions may move
        // the table's entries. With `this` as context, the timer dies with the object. The outcome
        // is read from `faults` when the timer fires, not at submission.
        QTimer::singleShot(faults.workTime, this, [this, key] {
            finish(key);
            emit stateChanged();
        });
        // Slow work: a client that can poll is told so at once; any other waits for the image.
        Job &running = m_jobs[key];
        if (!requestId.isEmpty()) {
            answer = jsonResponse(runningBody(running), 202);
        } else {
            auto later = std::make_shared<LaterAnswer>();
            // The timer needs the event loop to fire, so the answer is on the waiting list before
            // finish() can run.
            running.waiting.append(later);
            answer = laterResponse(later);
        }
    }
    return answer;
}

// Settles one job and returns its direct answer, which submit() uses for immediate work and the
// timer ignores, since waiting clients get it through their LaterAnswer.
SimResponse ImageJobs::finish(const QString &key)
{
    const auto it = m_jobs.find(key);
    if (it == m_jobs.end())
        return errorResponse(500, QStringLiteral("图片请求已丢失。"));
    Job &job = *it;
    switch (faults.outcome) {
    case ImageOutcome::Completed:
        complete(job, false);
        break;
    case ImageOutcome::FailedWithOneImage:
        complete(job, true);
        break;
    case ImageOutcome::Interrupted:
        job.status = QStringLiteral("interrupted");
        job.detail = kInterruptedDetail;
        recordHistory(job, {}, job.detail);
        break;
    // Neither charged nor written to the history, whereas an interruption leaves a failed record
    // there.
    case ImageOutcome::UnknownStatus:
        job.status = kUnknownStatus;
        break;
    }
    job.order.source = QImage(); // not needed any more
    const auto waiting = std::exchange(job.waiting, {});
    // Built as a separate value, because an anonymous job is erased below while the answer is
    // still to be returned.
    const SimResponse answer = directAnswer(job);
    for (const auto &later : waiting)
        later->complete(answer);
    // Nobody can ask about work without a request id once it was answered.
    if (job.requestId.isEmpty())
        m_jobs.erase(it);
    else
        emit finished(job.requestId);
    return answer;
}

// Draws first, then records, then charges. imageItem() has to come first: it fills the picture and
// advances the image number that recordHistory() puts in the file name. If encoding fails, the job
// ends as a 500 with a failed record and no charge.
void ImageJobs::complete(Job &job, bool withImageFailure)
{
    const QJsonObject item = imageItem(job);
    if (item.isEmpty()) {
        job.status = QStringLiteral("failed");
        job.responseStatus = 500;
        job.detail = QStringLiteral("图片编码失败（%1）。").arg(job.order.look.format);
        job.response = QJsonObject{{QStringLiteral("detail"), job.detail}};
        recordHistory(job, {}, job.detail);
        return;
    }
    // Moves the bytes out of the job, which may stay in the table long after.
    recordHistory(job, std::exchange(job.picture, {}), {});

    // The image exists: it is charged and kept in the history, whatever comes after.
    SimUser *user = m_state.userForUpdate(job.ownerId);
    // If the user no longer exists, the image is still recorded and answered, but without charge
    // or quota summaries.
    if (user) {
        allowanceOf(user->quota, job.order.action).used += quotaCost(job.order.imageMode);
        Allowance &kept = allowanceOf(user->retention, job.order.action);
        // Retention stops at its total: with 5 of 5 used, another image leaves it at 5.
        kept.used = std::min(kept.total, kept.used + 1);
    }
    QJsonObject response{{QStringLiteral("created"), m_state.now().toSecsSinceEpoch()},
                         {QStringLiteral("data"), QJsonArray{item}}};
    if (user) {
        // Taken after the charge, so the client sees the allowance with this image already
        // counted.
        response.insert(QStringLiteral("quota_summary"), allowanceSummary(user->quota));
        response.insert(QStringLiteral("history_retention_quota_summary"), allowanceSummary(user->retention));
    }
    if (!job.requestId.isEmpty())
        response.insert(QStringLiteral("image_request_id"), job.requestId);
    // The failed answer keeps "data" with the image beside the error text. The status "failed"
    // makes directAnswer() send this stored body with its 502.
    if (withImageFailure) {
        job.status = QStringLiteral("failed");
        job.responseStatus = 502;
        job.detail = kFailedDetail;
        response.insert(QStringLiteral("errors"), QJsonArray{kFailedDetail});
        response.insert(QStringLiteral("detail"), kFailedDetail);
    } else {
        job.status = QStringLiteral("completed");
        job.responseStatus = 200;
        response.insert(QStringLiteral("errors"), QJsonArray{});
        response.insert(QStringLiteral("partial_success"), false);
    }
    job.response = response;
}

// Draws the order and describes the result as one entry of "data". An empty object means that
// nothing could be encoded; this is found before an image number is taken, so failures leave no
// gaps in the numbering.
QJsonObject ImageJobs::imageItem(Job &job)
{
    const ImageOrder &order = job.order;
    const QByteArray bytes = order.action == QLatin1String("edit")
                                 ? drawEditedImage(order.source, order.prompt, order.look)
                                 : drawImage(order.prompt, order.look);
    if (bytes.isEmpty())
        return {};
    job.picture = bytes;
    const bool vip = order.imageMode == QLatin1String("vip");
    // The backup switch wins over the mode: a VIP image is reported on "backup" when it is set and
    // on "primary" otherwise.
    const QString slot = faults.backupLine ? QStringLiteral("backup")
                         : vip               ? QStringLiteral("primary")
                                             : QStringLiteral("general");
    QJsonObject item{{QStringLiteral("id"), QStringLiteral("img-%1").arg(++m_imageNumber)},
                     {QStringLiteral("revised_prompt"), order.prompt},
                     {QStringLiteral("size"), sizeText(order.look.size)},
                     {QStringLiteral("quality"), order.look.quality},
                     {QStringLiteral("background"), order.background},
                     {QStringLiteral("output_format"), order.look.format},
                     {QStringLiteral("client_batch_index"), order.batchIndex},
                     {QStringLiteral("image_mode"), order.imageMode},
                     {QStringLiteral("image_mode_label"), vip ? QStringLiteral("VIP") : QStringLiteral("一般")},
                     {QStringLiteral("model_name"),
                      vip ? QStringLiteral("VIP模式:kavrel-sim-image") : QStringLiteral("一般模式:kavrel-sim-image")},
                     {QStringLiteral("provider_slot"), slot}};
    // Only some images name their line in words, so that clients show both the label and the slot.
    if (m_imageNumber % 3 == 0)
        item.insert(QStringLiteral("provider_slot_label"), QStringLiteral("本地线路"));
    // Only the URL form puts the picture in the media store; the base64 form carries it in the
    // answer itself. The history copy is made in both cases.
    if (order.responseFormat == QLatin1String("b64_json")) {
        item.insert(QStringLiteral("b64_json"), QString::fromLatin1(bytes.toBase64()));
    } else {
        const QString path = m_media.add(job.ownerId, order.look.format, bytes);
        item.insert(QStringLiteral("url"), QLatin1String(kMediaHost) + path + QStringLiteral("?v=1"));
    }
    return item;
}

// An empty picture is what marks a record as failed; only then is the error message kept.
void ImageJobs::recordHistory(const Job &job, const QByteArray &picture, const QString &errorMessage)
{
    HistoryRecord record;
    record.ownerId = job.ownerId;
    record.action = job.order.action;
    record.prompt = job.order.prompt;
    record.size = sizeText(job.order.look.size);
    record.quality = job.order.look.quality;
    record.background = job.order.background;
    record.imageMode = job.order.imageMode;
    record.look = job.order.look;
    record.createdAt = job.createdAt;
    // At least 1 ms, because immediate work can start and end within the same clock tick. Slow
    // jobs include the simulated work time.
    record.durationMs = std::max<qint64>(1, job.createdAt.msecsTo(m_state.now()));
    if (picture.isEmpty()) {
        record.status = QStringLiteral("failed");
        record.errorMessage = errorMessage;
    } else {
        // The history keeps its own copy, readable through share links and the gallery.
        record.fileName = QStringLiteral("made-%1.%2").arg(m_imageNumber).arg(job.order.look.format);
        // The number was advanced by imageItem() for this very image, so "img-3" in the answer and
        // "made-3.png" in the history belong together.
        m_history.storePicture(record.fileName, picture);
    }
    m_history.add(std::move(record));
}

// Meant for jobs that are over; submit() handles "running" itself, which would otherwise end in
// the 500 below. Completed and failed jobs replay the body stored by complete(), so a repeated
// submission gets the same answer as the first.
SimResponse ImageJobs::directAnswer(const Job &job) const
{
    if (job.status == QLatin1String("completed") || job.status == QLatin1String("failed"))
        return jsonResponse(job.response, job.responseStatus);
    if (job.status == QLatin1String("interrupted"))
        return refusal(502, job.detail, job.requestId);
    return refusal(500, QStringLiteral("图片请求状态未知。"), job.requestId);
}

SimResponse ImageJobs::status(const QString &userId, const QString &requestId)
{
    // Another user's request is as unknown as one that never arrived.
    const auto it = m_jobs.constFind(requestId);
    if (requestId.isEmpty() || it == m_jobs.constEnd() || it->ownerId != userId)
        return errorResponse(404, QStringLiteral("图片请求不存在。"));
    // Polling a known job is answered with 200 however the work ended. A job that failed with 502
    // shows that code in "response_status", with the original body under "response".
    QJsonObject body = runningBody(*it);
    if (it->status == QLatin1String("completed") || it->status == QLatin1String("failed")) {
        body.insert(QStringLiteral("response"), it->response);
        body.insert(QStringLiteral("response_status"), it->responseStatus);
    }
    // Interrupted jobs have no stored response, so this text is all that explains them.
    if (!it->detail.isEmpty())
        body.insert(QStringLiteral("detail"), it->detail);
    return jsonResponse(body);
}

} // namespace kavrel::sim
