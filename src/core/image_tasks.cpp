/*
 * Runs image tasks one request at a time and turns loosely shaped gateway answers into a flat list
 * of image items. The public coroutines of both notifiers build a prompt list and hand it to
 * runTask, which claims the shared task slot in SessionStore, awaits one request per prompt and
 * publishes items, progress and summaries after each answer. The slot is shared by both kinds, so
 * it must be claimed before the first request and released on the way out. The free functions
 * above the classes do the parsing and the message building.
 */
#include "image_tasks.h"

#include "api_error.h"
#include "gateway_exception.h"
#include "providers.h"
#include "value_parsers.h"

#include <QJsonArray>
#include <QRegularExpression>

namespace kavrel {

namespace {

// Throws before runTask is reached, so a list of blanks claims no task and leaves the earlier
// results in place.
QStringList nonBlankPrompts(const QStringList &prompts)
{
    QStringList kept;
    for (const QString &prompt : prompts) {
        if (!prompt.trimmed().isEmpty())
            kept.append(prompt.trimmed());
    }
    if (kept.isEmpty())
        throw GatewayException(QStringLiteral("没有可用推荐词。"));
    return kept;
}

// A count of 0 or less gives an empty list; runTask then sends nothing and ends with the label's
// emptyMessage as its failure.
QStringList batchPrompts(const QString &prompt, int count)
{
    QStringList prompts;
    for (int i = 0; i < count; ++i)
        prompts.append(_promptForBatchIndex(prompt, i));
    return prompts;
}

QString nonBlankText(const QJsonValue &value)
{
    return textOr(value).trimmed();
}

} // namespace

// Once the same-kind case is ruled out, the active kind alone tells which of the two mixed cases
// applies.
void _ensureTaskAvailable(std::optional<ImageTaskKind> active, ImageTaskKind kind)
{
    if (!active)
        return;
    if (*active == kind)
        throw GatewayException(QStringLiteral("图片任务进行中，请等待完成，避免重复提交。"));
    if (*active == ImageTaskKind::Generate)
        throw GatewayException(QStringLiteral("生图任务进行中，请等待完成后再开始改图。"));
    throw GatewayException(QStringLiteral("改图任务进行中，请等待完成后再开始生图。"));
}

// For "a\n---\nb", index 0 gives "a", index 1 gives "b", and index 2 gives the whole text again,
// separator included. Blank parts are dropped before counting, so they take up no index. The parts
// come back trimmed, the whole prompt untouched.
QString _promptForBatchIndex(const QString &prompt, int index)
{
    static const QRegularExpression separator(QStringLiteral("\\n\\s*---+\\s*\\n"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    QStringList parts;
    for (const QString &part : prompt.split(separator)) {
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    }
    if (parts.size() > 1 && index >= 0 && index < parts.size())
        return parts.at(index);
    return prompt;
}

// The first non-blank candidate wins, so the order of the lookups is the order of preference.
QString _imageUrl(const QJsonObject &item)
{
    for (const char *key : {"url", "src", "b64_json"}) {
        const QString text = nonBlankText(item.value(QLatin1String(key)));
        if (text.isEmpty())
            continue;
        // Bare base64 is not an address by itself, so it gets a PNG data prefix; text that already
        // starts with "data:" keeps its own type.
        if (qstrcmp(key, "b64_json") == 0 && !text.startsWith(QLatin1String("data:")))
            return QStringLiteral("data:image/png;base64,") + text;
        return text;
    }
    const QJsonValue imageUrl = item.value(QLatin1String("image_url"));
    if (imageUrl.isString() && !imageUrl.toString().trimmed().isEmpty())
        return imageUrl.toString().trimmed();
    if (imageUrl.isObject()) {
        const QString nested = nonBlankText(imageUrl.toObject().value(QLatin1String("url")));
        if (!nested.isEmpty())
            return nested;
    }
    // Only an object is followed here; a plain string under "image" is not taken as an address.
    const QJsonValue image = item.value(QLatin1String("image"));
    if (image.isObject())
        return _imageUrl(image.toObject());
    return {};
}

// An object that has an address is itself an item and is not searched further; one without is
// searched under the container keys, in their listed order. So
// {"data":[{"url":"a"},{"images":[{"src":"b"}]}]} gives two items, with "url" set to "a" and "b".
// Scalars and null give nothing.
QList<QJsonObject> _resultItems(const QJsonValue &value)
{
    QList<QJsonObject> items;
    if (value.isArray()) {
        for (const QJsonValue &element : value.toArray())
            items += _resultItems(element);
    } else if (value.isObject()) {
        QJsonObject object = value.toObject();
        const QString url = _imageUrl(object);
        if (!url.isEmpty()) {
            // Works on a copy that keeps the item's other fields, so later readers need to look
            // only at "url".
            object.insert(QStringLiteral("url"), url);
            items.append(object);
        } else {
            for (const char *key : {"data", "images", "items", "results", "output"})
                items += _resultItems(object.value(QLatin1String(key)));
        }
    }
    return items;
}

QJsonObject _quotaSummary(const QJsonValue &value)
{
    return value.isObject() ? value.toObject() : zeroQuotaSummary();
}

QJsonObject _historyRetentionSummary(const QJsonValue &value, const QJsonObject &current)
{
    if (value.isObject())
        return value.toObject();
    // A user record without retention fields yields the fallback when usable, else the default.
    return historyRetentionSummaryFromUser(QJsonObject(), current);
}

// The second number counts reported errors, not images asked for minus images received: label "生图"
// with 3 results and 1 error gives "生图已返回 3 张图片，另有 1 张未完成。"
std::optional<QString> _partialSuccessMessage(const QString &label, const QStringList &errors, qsizetype resultCount)
{
    if (errors.isEmpty() || resultCount == 0)
        return std::nullopt;
    return label + QStringLiteral("已返回 ") + QString::number(resultCount) + QStringLiteral(" 张图片，另有 ") +
           QString::number(errors.size()) + QStringLiteral(" 张未完成。");
}

// An answer without summaries treats the two differently: the quota is replaced by zeros, while
// the retention summary may carry over from the current value.
void _applyResponseSummaries(SessionStore &store, const QJsonObject &reply)
{
    store.energyProvider.set(_quotaSummary(reply.value(QLatin1String("quota_summary"))));
    store.historyRetentionProvider.set(_historyRetentionSummary(
        reply.value(QLatin1String("history_retention_quota_summary")), store.historyRetentionProvider.value()));
}

ImageTaskNotifier::ImageTaskNotifier(SessionStore &store, ImageTaskKind kind, QObject *parent)
    : QObject(parent), m_store(store), m_kind(kind)
{
}

ImageTaskNotifier::~ImageTaskNotifier() = default;

void ImageTaskNotifier::restore(QList<QJsonObject> items)
{
    state.set(ImageResults::withData(std::move(items)));
}

void ImageTaskNotifier::restoreFailure(std::exception_ptr failure)
{
    state.set(ImageResults::withError(failure));
}

// Also drops a failure held from an earlier task, since the whole value is replaced.
void ImageTaskNotifier::clear()
{
    state.set(ImageResults::withData({}));
}

// Without this release the claim would stay set and _ensureTaskAvailable would refuse every later
// task.
void ImageTaskNotifier::endTask()
{
    // Recovery may have taken the task values over meanwhile: release only our own.
    if (m_store.activeImageTaskProvider.value() == m_kind) {
        m_store.activeImageTaskProvider.set(std::nullopt);
        m_store.imageTaskProgressProvider.set(std::nullopt);
    }
}

// The arguments are taken by value so that the coroutine frame owns them while the request is
// awaited.
QCoro::Task<QJsonObject> ImageTaskNotifier::requestImage(QString prompt, QString imagePath, ImageTaskSettings settings,
                                                         int batchIndex)
{
    GatewayClient &client = m_store.gatewayClient();
    if (m_kind == ImageTaskKind::Edit)
        co_return co_await client.recall(prompt, imagePath, settings.size, settings.quality, settings.background,
                                         settings.outputFormat, batchIndex, settings.imageMode);
    co_return co_await client.materialize(prompt, settings.size, settings.quality, settings.background,
                                          settings.outputFormat, batchIndex, settings.imageMode);
}

QCoro::Task<std::optional<QString>> ImageTaskNotifier::runTask(QStringList prompts, QString imagePath,
                                                               ImageTaskSettings settings, TaskLabels labels)
{
    // No co_await lies between this check and the claim below, so no other coroutine on this
    // thread can start a task in between.
    _ensureTaskAvailable(m_store.activeImageTaskProvider.value(), m_kind);
    const std::optional<QString> sessionUser = m_store.gatewayClient().sessionUserId();
    // Asks the client anew at each call, because the user can change during any co_await.
    const auto sameUser = [this, &sessionUser] { return m_store.gatewayClient().sessionUserId() == sessionUser; };

    m_store.activeImageTaskProvider.set(m_kind);
    const ImageTaskProgress started{m_kind, int(prompts.size()), 0, QDateTime::currentDateTime()};
    m_store.imageTaskProgressProvider.set(started);
    // Kept before the list is emptied, so that a task that brings nothing back can put the earlier
    // results on show again.
    const QList<QJsonObject> previous = state.value().data.value_or(QList<QJsonObject>());
    state.set(ImageResults::withData({}));

    QList<QJsonObject> results;
    QStringList errors;
    std::exception_ptr failure;
    try {
        for (int i = 0; i < prompts.size(); ++i) {
            const QString prompt = prompts.at(i);
            // The gateway is given a batch index that starts at 1. An exception here ends the
            // loop, so the remaining prompts are not sent.
            const QJsonObject reply = co_await requestImage(prompt, imagePath, settings, i + 1);
            // Must come before the summaries are applied, or the former user's quota would be
            // written into the new session.
            if (!sameUser())
                break;
            _applyResponseSummaries(m_store, reply);
            const QJsonValue data = reply.value(QLatin1String("data"));
            // Only a missing "data" makes the whole reply the place to search; a null "data"
            // yields no items.
            QList<QJsonObject> items = _resultItems(data.isUndefined() ? QJsonValue(reply) : data);
            for (QJsonObject &item : items)
                item.insert(QStringLiteral("prompt"), prompt);
            if (!items.isEmpty()) {
                results += items;
                // Progress counts images, not requests: an answer with two images adds 2. If the
                // progress was cleared meanwhile, it is not created again.
                if (const std::optional<ImageTaskProgress> progress = m_store.imageTaskProgressProvider.value()) {
                    m_store.imageTaskProgressProvider.set(
                        ImageTaskProgress{progress->kind, progress->total, int(results.size()), progress->startedAt});
                }
                state.set(ImageResults::withData(results));
            }
            for (const QJsonValue &error : reply.value(QLatin1String("errors")).toArray())
                errors.append(textOr(error));
        }
        // Caught just below, so a task without images takes the same path as a failed request. The
        // first reported error is preferred to the general message.
        if (sameUser() && results.isEmpty())
            throw GatewayException(errors.isEmpty() ? labels.emptyMessage : errors.first());
    } catch (...) {
        // Stored rather than handled here, so that success and failure both pass the user check
        // that follows.
        failure = std::current_exception();
    }

    // Work begun for a user who has since signed out (or been replaced) must not show up in the
    // new session: nothing is written, only the task is released.
    if (!sameUser()) {
        endTask();
        co_return std::nullopt;
    }
    std::optional<QString> message;
    if (!failure) {
        message = _partialSuccessMessage(labels.label, errors, results.size());
    } else {
        // Images already received outrank the failure, then the earlier results; the error itself
        // is shown only when there is neither.
        if (!results.isEmpty())
            state.set(ImageResults::withData(results));
        else if (!previous.isEmpty())
            state.set(ImageResults::withData(previous));
        else
            state.set(ImageResults::withError(failure));
        message = friendlyError(failure, QStringLiteral("图片处理失败。"));
        // If the third of four requests throws after two images, the notice starts with "已完成 2 张".
        // With nothing to show at all, the notice is dropped because state already carries the
        // error.
        if (!results.isEmpty())
            message = QStringLiteral("已完成 ") + QString::number(results.size()) + QStringLiteral(" 张，其余未完成：") +
                      *message;
        else if (previous.isEmpty())
            message.reset();
    }
    // Released before the end is reported, so whatever reacts to the report does not find this
    // task still active.
    endTask();
    m_store.reportImageTaskEnded({m_kind, int(results.size()), int(prompts.size())});
    co_return message;
}

GenerateImagesNotifier::GenerateImagesNotifier(SessionStore &store, QObject *parent)
    : ImageTaskNotifier(store, ImageTaskKind::Generate, parent)
{
}

QCoro::Task<std::optional<QString>> GenerateImagesNotifier::materialize(QString prompt, int count,
                                                                        ImageTaskSettings settings)
{
    const TaskLabels labels{QStringLiteral("生图"), QStringLiteral("图片生成失败。未返回可用图片。")};
    co_return co_await runTask(batchPrompts(prompt, count), QString(), std::move(settings), labels);
}

// Each prompt is sent whole: unlike materialize, nothing is split at "---" lines here.
QCoro::Task<std::optional<QString>> GenerateImagesNotifier::materializePrompts(QStringList prompts,
                                                                               ImageTaskSettings settings)
{
    const QStringList kept = nonBlankPrompts(prompts);
    const TaskLabels labels{QStringLiteral("推荐词生图"), QStringLiteral("推荐词生图失败。未返回可用图片。")};
    co_return co_await runTask(kept, QString(), std::move(settings), labels);
}

EditImagesNotifier::EditImagesNotifier(SessionStore &store, QObject *parent)
    : ImageTaskNotifier(store, ImageTaskKind::Edit, parent)
{
}

QCoro::Task<std::optional<QString>> EditImagesNotifier::recall(QString prompt, QString imagePath, int count,
                                                               ImageTaskSettings settings)
{
    const TaskLabels labels{QStringLiteral("改图"), QStringLiteral("图片修改失败。未返回可用图片。")};
    co_return co_await runTask(batchPrompts(prompt, count), std::move(imagePath), std::move(settings), labels);
}

// Every edit starts from the same source file; the result of one is not fed into the next.
QCoro::Task<std::optional<QString>> EditImagesNotifier::recallPrompts(QStringList prompts, QString imagePath,
                                                                      ImageTaskSettings settings)
{
    const QStringList kept = nonBlankPrompts(prompts);
    const TaskLabels labels{QStringLiteral("推荐词改图"), QStringLiteral("推荐词改图失败。未返回可用图片。")};
    co_return co_await runTask(kept, std::move(imagePath), std::move(settings), labels);
}

} // namespace kavrel
