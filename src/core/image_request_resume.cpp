#include "image_request_resume.h"

#include "image_tasks.h"
#include "providers.h"
#include "value_parsers.h"

#include <limits>

namespace kavrel {

namespace {

std::optional<QString> userIdOf(const std::optional<QJsonObject> &user)
{
    return user ? textForm(user->value(QLatin1String("id"))) : std::nullopt;
}

// The start of the stored request; now when the record has none that can be read.
QDateTime startedAtOf(const QJsonObject &record)
{
    const QDateTime created =
        QDateTime::fromString(textOr(record.value(QLatin1String("created_at"))), Qt::ISODateWithMs);
    return created.isValid() ? created.toLocalTime() : QDateTime::currentDateTime();
}

// The number of images the stored request asked for; 1 when the record holds no such number
// (a count below one, or beyond what an int holds, comes from a damaged or foreign record).
int countOf(const QJsonObject &record)
{
    const QJsonValue count = record.value(QLatin1String("count"));
    const double value = count.toDouble();
    return count.isDouble() && value >= 1 && value <= std::numeric_limits<int>::max() ? int(value) : 1;
}

} // namespace

ImageTaskProgress _pendingRequestProgress(const QJsonObject &record)
{
    const ImageTaskKind kind = record.value(QLatin1String("action")).toString() == QLatin1String("edit")
                                   ? ImageTaskKind::Edit
                                   : ImageTaskKind::Generate;
    return ImageTaskProgress{kind, countOf(record), 0, startedAtOf(record)};
}

ImageRequestResumeJob::ImageRequestResumeJob(SessionStore &store, QObject *parent) : QObject(parent), m_store(store) {}

void ImageRequestResumeJob::read()
{
    if (m_started)
        return;
    m_started = true;
    state.set(AsyncValue<std::monostate>::loading());
    QCoro::connect(run(), this, [this] { state.set(AsyncValue<std::monostate>::withData({})); });
}

void ImageRequestResumeJob::invalidate()
{
    m_started = false;
}

QCoro::Task<void> ImageRequestResumeJob::run()
{
    if (m_store.activeImageTaskProvider.value())
        co_return;
    GatewayClient &client = m_store.gatewayClient();
    const std::optional<QString> userId = userIdOf(m_store.authStateProvider.value());
    const std::optional<QString> sessionUser = client.sessionUserId();
    // Everything after a wait is written only for the user the resumption started for.
    const auto sameUser = [this, &client, &userId, &sessionUser] {
        return userIdOf(m_store.authStateProvider.value()) == userId && client.sessionUserId() == sessionUser;
    };

    std::optional<QJsonObject> record;
    try {
        record = co_await client.pendingImageRequest();
    } catch (...) {
        // Nothing to show: the next return to the foreground tries again.
        co_return;
    }
    if (!record || m_store.activeImageTaskProvider.value())
        co_return;

    const ImageTaskProgress progress = _pendingRequestProgress(*record);
    const ImageTaskKind kind = progress.kind;
    ImageTaskNotifier &holder = kind == ImageTaskKind::Edit ? static_cast<ImageTaskNotifier &>(m_store.editImagesProvider())
                                                            : m_store.generateImagesProvider();
    if (m_store.activeImageTaskProvider.value() || !sameUser())
        co_return;

    m_store.activeImageTaskProvider.set(kind);
    m_store.imageTaskProgressProvider.set(progress);

    // Reported only when the request came to an end here: an answer or a failure.
    std::optional<int> received;
    try {
        const std::optional<QJsonObject> reply = co_await client.recoverPendingImageRequest();
        if (reply && sameUser()) {
            _applyResponseSummaries(m_store, *reply);
            QList<QJsonObject> items = _resultItems(reply->value(QLatin1String("data")));
            const QString prompt = textOr(record->value(QLatin1String("prompt")));
            for (QJsonObject &item : items)
                item.insert(QStringLiteral("prompt"), prompt);
            received = int(items.size());
            holder.restore(items);
        }
    } catch (...) {
        if (sameUser()) {
            holder.restoreFailure(std::current_exception());
            received = 0;
        }
    }

    if (m_store.imageTaskProgressProvider.value() == progress) {
        m_store.activeImageTaskProvider.set(std::nullopt);
        m_store.imageTaskProgressProvider.set(std::nullopt);
    }
    if (received && sameUser())
        m_store.reportImageTaskEnded({kind, *received, progress.total});
}

} // namespace kavrel
