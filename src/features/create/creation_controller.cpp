/*
 * Turns the state of a generate or edit form into image tasks. It holds the user's choices and the
 * source picture, and fits the choices to the image capabilities in use. submit(),
 * createWithCandidate() and createWithAllCandidates() follow one path: trim the text, look for a
 * reason to refuse, resolve the settings, check the retention allowance and hand over to run(),
 * which waits for the store's task. Refusals, results and failures leave as signals. A prepared
 * source picture is released when another path replaces it or the controller is destroyed.
 */
#include "creation_controller.h"

#include "api_error.h"
#include "brand_notifier.h"
#include "image_tasks.h"
#include "providers.h"
#include "value_parsers.h"

#include <QJsonObject>
#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

/// A figure of a retention entry: its integer value, 0 when absent or not a number.
int figure(const QJsonObject &entry, const QString &key)
{
    return static_cast<int>(intFromText(entry.value(key)).value_or(0));
}

} // namespace

CreationController::CreationController(SessionStore &store, const BrandNotifier &brands, ImageTaskKind kind,
                                       QObject *parent)
    : QObject(parent), m_store(store), m_brands(brands), m_kind(kind)
{
    // Starting wishes only; tasks use what resolved() makes of them.
    m_choices.quality = u"high"_s;
    m_choices.background = u"auto"_s;
    m_choices.outputFormat = u"png"_s;
}

// A picture set with `prepared` false is not released here.
CreationController::~CreationController()
{
    if (m_sourcePrepared && m_sourceImage)
        m_store.releasePreparedPicture(*m_sourceImage);
}

PromptAssistCopy CreationController::copy() const
{
    return PromptAssistCopy::of(m_brands.brand());
}

void CreationController::setChoices(const ImageSettingsChoices &choices)
{
    m_choices = choices;
    Q_EMIT changed();
}

ImageActionOptions CreationController::options() const
{
    const ImageCapabilities capabilities = m_store.imageCapabilitiesInUse();
    return m_kind == ImageTaskKind::Edit ? capabilities.edit : capabilities.generate;
}

ResolvedImageSettings CreationController::resolved() const
{
    // A named local, because `action` refers into it and has to stay valid until the settings are
    // resolved.
    const ImageCapabilities capabilities = m_store.imageCapabilitiesInUse();
    const ImageActionOptions &action = m_kind == ImageTaskKind::Edit ? capabilities.edit : capabilities.generate;
    return resolveImageSettings(m_choices, action, capabilities.outputFormats, m_preferredRatio,
                                m_store.selectedImageMode(capabilities));
}

// The user's choices with the count, quality, background and format that would really be used.
// m_choices itself is left alone, so the original wishes survive a change of capabilities.
ImageSettingsChoices CreationController::shownChoices() const
{
    const ResolvedImageSettings settings = resolved();
    ImageSettingsChoices shown = m_choices;
    shown.count = settings.count;
    shown.quality = settings.settings.quality;
    shown.background = settings.settings.background;
    shown.outputFormat = settings.settings.outputFormat;
    return shown;
}

void CreationController::setSourceImage(const std::optional<QString> &path, bool prepared)
{
    // Tested before the release below, which would otherwise give up a picture that stays in use.
    if (path == m_sourceImage)
        return;
    if (m_sourcePrepared && m_sourceImage)
        m_store.releasePreparedPicture(*m_sourceImage);
    m_sourceImage = path;
    // Clearing the path also clears the flag, whatever the caller passed.
    m_sourcePrepared = prepared && path;
    Q_EMIT changed();
}

std::optional<ImageTaskKind> CreationController::runningKind() const
{
    return m_store.activeImageTaskProvider.value();
}

// Stricter than submit() about running tasks: one of either kind makes this false, while submit()
// lets a task of its own kind pass. The prompt isn't considered here.
bool CreationController::canSubmit() const
{
    return !runningKind() && (m_kind == ImageTaskKind::Generate || m_sourceImage.has_value());
}

QString CreationController::busyText(ImageTaskKind running) const
{
    const PromptAssistCopy words = copy();
    return running == ImageTaskKind::Edit ? words.editBusy() : words.generateBusy();
}

// For an edit controller, a running edit gives no refusal when `otherKindOnly` is true and the
// busy text when it is false; a running generation refuses in both cases.
std::optional<QString> CreationController::busyRefusal(bool otherKindOnly) const
{
    const std::optional<ImageTaskKind> running = runningKind();
    if (!running || (otherKindOnly && *running == m_kind))
        return std::nullopt;
    return busyText(*running);
}

// With 3 remaining, a count of 3 passes and 4 is refused. A missing entry reads as limited with 0
// remaining, so any positive count is refused.
std::optional<QString> CreationController::retentionRefusal(int count) const
{
    const QJsonObject entry = m_store.historyRetentionProvider.value().value(imageTaskKindValue(m_kind)).toObject();
    if (boolish(entry.value(u"is_unlimited"_s)) || figure(entry, u"remaining"_s) >= count)
        return std::nullopt;
    const PromptAssistCopy words = copy();
    const int total = figure(entry, u"total"_s);
    const int used = figure(entry, u"used"_s);
    return m_kind == ImageTaskKind::Edit ? words.editRetentionLimitMessage(count, total, used)
                                         : words.generateRetentionLimitMessage(count, total, used);
}

QCoro::Task<void> CreationController::submit(QString prompt)
{
    const PromptAssistCopy words = copy();
    const bool edit = m_kind == ImageTaskKind::Edit;
    // Trimmed first, so that a prompt of nothing but spaces counts as empty.
    prompt = prompt.trimmed();
    std::optional<QString> refusal;
    if (prompt.isEmpty())
        refusal = edit ? words.writeEdit() : words.writeGenerate();
    else if (edit && !m_sourceImage)
        refusal = words.pickEditSource();
    else
        refusal = busyRefusal(true);
    // Resolved once and used for both the allowance check and the task, so the count that was
    // checked is the count that runs.
    const ResolvedImageSettings settings = resolved();
    if (!refusal)
        refusal = retentionRefusal(settings.count);
    if (refusal) {
        Q_EMIT notice(*refusal);
        co_return;
    }
    // Set after the last check, so a refused request leaves the previous prompt in place.
    m_lastPrompt = prompt;
    // A local, not a temporary: GCC 12 destroys temporaries of a co_await expression twice.
    const QStringList prompts{prompt};
    co_await run(prompts, settings.count, false, settings.settings);
}

// Makes a single picture whatever count the user has chosen. The missing source is reported ahead
// of an empty text, the reverse of submit(), and a running task of either kind refuses.
QCoro::Task<void> CreationController::createWithCandidate(QString candidate)
{
    const PromptAssistCopy words = copy();
    const bool edit = m_kind == ImageTaskKind::Edit;
    candidate = candidate.trimmed();
    std::optional<QString> refusal;
    if (edit && !m_sourceImage)
        refusal = words.pickEditSource();
    else if (candidate.isEmpty())
        refusal = edit ? words.editEmptyCurrent() : words.generateEmptyCurrent();
    else
        refusal = busyRefusal(false);
    const ResolvedImageSettings settings = resolved();
    if (!refusal)
        refusal = retentionRefusal(1);
    if (refusal) {
        Q_EMIT notice(*refusal);
        co_return;
    }
    m_lastPrompt = candidate;
    const QStringList prompts{candidate};
    co_await run(prompts, 1, false, settings.settings);
}

// Makes one picture per candidate that isn't blank. From "a", " " and "b" two prompts remain, so
// the allowance is checked for 2 and the last prompt becomes a and b with a line of three hyphens
// between them.
QCoro::Task<void> CreationController::createWithAllCandidates(QStringList candidates)
{
    const PromptAssistCopy words = copy();
    const bool edit = m_kind == ImageTaskKind::Edit;
    QStringList list;
    for (const QString &candidate : std::as_const(candidates)) {
        if (const QString text = candidate.trimmed(); !text.isEmpty())
            list.append(text);
    }
    const int n = static_cast<int>(list.size());
    std::optional<QString> refusal;
    if (edit && !m_sourceImage)
        refusal = words.pickEditSource();
    else if (list.isEmpty())
        refusal = edit ? words.editNoCurrent() : words.generateNoCurrent();
    else
        refusal = busyRefusal(false);
    const ResolvedImageSettings settings = resolved();
    if (!refusal)
        refusal = retentionRefusal(n);
    if (refusal) {
        Q_EMIT notice(*refusal);
        co_return;
    }
    m_lastPrompt = list.join(u"\n---\n"_s);
    co_await run(list, n, true, settings.settings);
}

// For a batch `count` equals the number of prompts and the whole list is passed on; otherwise the
// first prompt is used with `count` pictures.
QCoro::Task<void> CreationController::run(QStringList prompts, int count, bool batch, ImageTaskSettings settings)
{
    Q_EMIT taskStarting();
    Q_EMIT changed();
    if (batch) {
        const PromptAssistCopy words = copy();
        Q_EMIT notice(m_kind == ImageTaskKind::Edit ? words.editBatchNotice(count) : words.generateBatchNotice(count));
    }

    // The controller can be destroyed during the wait; the pointer then turns null, and no member
    // may be touched after that.
    const QPointer<CreationController> self(this);
    const std::optional<QString> sessionUser = m_store.gatewayClient().sessionUserId();
    // Copied before the wait, so a new source picked meanwhile doesn't change the path this task
    // was given.
    const QString source = m_sourceImage.value_or(QString());
    std::optional<QString> message;
    std::optional<QString> failureText;
    try {
        // Each wait stands in a statement of its own: GCC 12 may destroy the result of a co_await
        // inside a conditional expression early.
        if (m_kind == ImageTaskKind::Edit) {
            EditImagesNotifier &holder = m_store.editImagesProvider();
            if (batch)
                message = co_await holder.recallPrompts(prompts, source, settings);
            else
                message = co_await holder.recall(prompts.constFirst(), source, count, settings);
        } else {
            GenerateImagesNotifier &holder = m_store.generateImagesProvider();
            if (batch)
                message = co_await holder.materializePrompts(prompts, settings);
            else
                message = co_await holder.materialize(prompts.constFirst(), count, settings);
        }
    } catch (...) {
        // Turned into text inside the handler, where the current exception is still available, but
        // emitted after the check below.
        failureText = friendlyError(std::current_exception(), u"图片处理失败。"_s);
    }
    // The screen may have gone, or another user signed in, while the task ran: nothing to show then.
    if (!self || m_store.gatewayClient().sessionUserId() != sessionUser)
        co_return;
    // A task that ends without a failure or a message emits nothing here.
    if (failureText)
        Q_EMIT failure(*failureText);
    else if (message)
        Q_EMIT notice(*message);
}

} // namespace kavrel
