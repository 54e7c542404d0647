/*
 * Turns an idea or a picture into prompt candidates through the gateway and keeps what a view
 * needs to show them. The public actions check their input and pick the texts, then runRequest
 * does the shared work: mark busy, wait, store the answer or the error. State changes are
 * announced through changed, which carries no data, so a listener reads the state again. Anything
 * that waits must afterwards check that the object still lives and that m_resets has not moved
 * before it stores a result.
 */
#include "prompt_assist_controller.h"

#include "api_error.h"
#include "brand_notifier.h"
#include "picture_preparation.h"
#include "providers.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

int PromptAssistModeState::clampedIndex() const
{
    // The empty case is split off because the upper bound would be -1, below the lower one. With
    // three candidates a stored index of 5 reads as 2.
    return candidates.isEmpty() ? 0 : qBound(0, index, int(candidates.size()) - 1);
}

std::optional<QString> PromptAssistModeState::currentCandidate() const
{
    if (candidates.isEmpty())
        return std::nullopt;
    return candidates.at(clampedIndex());
}

PromptAssistController::PromptAssistController(SessionStore &store, const BrandNotifier &brands,
                                               PromptAssistVariant variant, QObject *parent)
    : QObject(parent), m_store(store), m_brands(brands), m_variant(variant)
{
}

PromptAssistCopy PromptAssistController::copy() const
{
    return PromptAssistCopy::of(m_brands.brand());
}

void PromptAssistController::setAssistMode(_PromptAssistMode mode)
{
    // Choosing the mode already shown stays silent, so listeners do not redraw for nothing.
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT changed();
}

const PromptAssistModeState &PromptAssistController::state(_PromptAssistMode mode) const
{
    return mode == _PromptAssistMode::Image ? m_image : m_idea;
}

PromptAssistModeState &PromptAssistController::stateOf(_PromptAssistMode mode)
{
    return mode == _PromptAssistMode::Image ? m_image : m_idea;
}

void PromptAssistController::setSourceImage(const std::optional<QString> &path)
{
    if (path == m_sourceImage)
        return;
    // Stored before the reset, because reset emits changed and listeners then read the new source.
    // Setting the same path again returns above and keeps the candidates.
    m_sourceImage = path;
    reset();
}

void PromptAssistController::reset()
{
    // Answers still on their way belong to the old state: they are dropped when they come back.
    ++m_resets;
    m_mode = _PromptAssistMode::Idea;
    // This also clears the busy flags, so a new request may start while an old one is still on its
    // way; the raised counter keeps the old answer out.
    m_idea = {};
    m_image = {};
    m_assistImage.reset();
    Q_EMIT changed();
}

std::optional<QString> PromptAssistController::pictureForReading() const
{
    return m_assistImage ? m_assistImage : m_sourceImage;
}

QCoro::Task<void> PromptAssistController::runRequest(_PromptAssistMode mode, bool divergent,
                                                     Call call, Outcome texts)
{
    // One request per mode at a time: a plain and a divergent one block each other, while the
    // other mode stays free.
    if (stateOf(mode).isWorking())
        co_return;
    // Assigned directly rather than through setAssistMode, so that one changed signal covers both
    // the mode and the busy flag.
    m_mode = mode;
    {
        PromptAssistModeState &before = stateOf(mode);
        (divergent ? before.divergeBusy : before.busy) = true;
        before.error.reset();
    }
    Q_EMIT changed();

    // The object, the session user and the reset count can all change during the wait, so they are
    // noted before it and compared after it.
    const QPointer<PromptAssistController> self(this);
    const std::optional<QString> sessionUser = m_store.gatewayClient().sessionUserId();
    const quint64 resets = m_resets;
    QStringList candidates;
    std::optional<QString> failureText;
    try {
        candidates = co_await call();
    } catch (...) {
        // Only the text is kept here; it is stored below, after the checks that decide whether
        // this answer still counts.
        failureText = friendlyError(std::current_exception(), texts.failure);
    }
    // The self test must come first: the other two read members, which are gone if the object was
    // destroyed during the wait.
    if (!self || m_store.gatewayClient().sessionUserId() != sessionUser || m_resets != resets)
        co_return;

    PromptAssistModeState &after = stateOf(mode);
    (divergent ? after.divergeBusy : after.busy) = false;
    // A failure leaves the earlier candidates and index in place beside the error, whereas an
    // empty answer clears them.
    if (failureText) {
        after.error = *failureText;
    } else if (candidates.isEmpty()) {
        after.candidates.clear();
        after.index = 0;
        after.error = texts.noResult;
    } else {
        after.candidates = candidates;
        after.index = 0;
    }
    Q_EMIT changed();
    // Sent after changed, so directly connected listeners have already seen the new candidates
    // when the confirmation arrives.
    if (!failureText && !candidates.isEmpty())
        Q_EMIT notice(texts.ready);
}

QCoro::Task<void> PromptAssistController::_generatePromptFromIdea(QString idea, bool divergent)
{
    const PromptAssistCopy words = copy();
    const bool edit = m_variant == PromptAssistVariant::Edit;
    idea = idea.trimmed();
    if (idea.isEmpty()) {
        Q_EMIT notice(edit ? u"请先写下"_s + words.editVerb + u"意图"_s
                           : u"请先写下"_s + m_brands.brand().materializeVerb + u"思路"_s);
        co_return;
    }
    GatewayClient &client = m_store.gatewayClient();
    // The call and the texts are locals: GCC 12 destroys temporaries of a co_await expression twice.
    Call call;
    Outcome texts;
    if (!edit) {
        // The idea is captured by value and runRequest keeps the call in its own frame, so the
        // text outlives the wait.
        call = [&client, idea] { return client.generatePromptCandidates(idea); };
        texts = {words.generateNoResult(), words.generateReady(), words.generateFailure()};
    } else {
        call = [&client, idea, divergent] { return client.generateEditPromptCandidates(idea, divergent); };
        texts = divergent ? Outcome{words.editDivergeNoResult(), words.editDivergeReady(), words.editDivergeFailure()}
                          : Outcome{words.editNoResult(), words.editReady(), words.editFailure()};
    }
    // The flag is masked with edit, so the Generate variant sets the plain busy flag even if a
    // caller passes divergent.
    co_await runRequest(_PromptAssistMode::Idea, divergent && edit, std::move(call), std::move(texts));
}

QCoro::Task<void> PromptAssistController::_recognizeSelectedImagePrompt()
{
    if (!m_assistImage) {
        Q_EMIT notice(u"请先选择参考图"_s);
        co_return;
    }
    const PromptAssistCopy words = copy();
    GatewayClient &client = m_store.gatewayClient();
    const QString path = *m_assistImage;
    Call call = [&client, path] { return client.identifyImagePromptCandidates(path); };
    Outcome texts{words.imageNoResult(), words.imageReady(), words.imageFailure()};
    co_await runRequest(_PromptAssistMode::Image, false, std::move(call), std::move(texts));
}

QCoro::Task<void> PromptAssistController::_runImagePromptAssist(bool divergent, std::optional<QString> imagePath)
{
    const PromptAssistCopy words = copy();
    if (!imagePath) {
        Q_EMIT notice(words.pickEditSource());
        co_return;
    }
    GatewayClient &client = m_store.gatewayClient();
    const QString path = *imagePath;
    Call call = [&client, path, divergent] { return client.identifyImagePromptCandidates(path, divergent); };
    Outcome texts = divergent ? Outcome{words.editDivergeNoResult(), words.editDivergeReady(),
                                        words.editDivergeFailure()}
                              : Outcome{words.imageNoResult(), words.imageReady(), words.imageFailure()};
    co_await runRequest(_PromptAssistMode::Image, divergent, std::move(call), std::move(texts));
}

QCoro::Task<void> PromptAssistController::_pickAssistImagePrompt()
{
    if (!m_picker || m_picking)
        co_return;
    const QString chosen = m_picker();
    if (chosen.isEmpty())
        co_return;
    // Set only once a file is chosen, so a cancelled picker needs no clean-up. Further picks are
    // ignored until the preparation ends.
    m_picking = true;
    const QPointer<PromptAssistController> self(this);
    const quint64 resets = m_resets;
    QString prepared;
    std::optional<QString> failureText;
    try {
        prepared = co_await m_store.picturePreparation().prepare(chosen);
    } catch (...) {
        failureText = friendlyError(std::current_exception(), u"无法读取图片文件："_s + chosen);
    }
    if (!self)
        co_return;
    // Cleared before the failure and reset checks, so that both early returns leave the picker
    // usable again. A failure is reported even if a reset came in between.
    m_picking = false;
    if (failureText) {
        Q_EMIT failure(*failureText);
        co_return;
    }
    // A new source image chosen meanwhile starts the assist afresh without this picture.
    if (m_resets != resets)
        co_return;
    m_mode = _PromptAssistMode::Image;
    m_assistImage = prepared;
    // Cleared field by field, since assigning a fresh state would also drop the busy flags and let
    // a second request start beside a running one.
    m_image.candidates.clear();
    m_image.index = 0;
    m_image.error.reset();
    Q_EMIT changed();
}

void PromptAssistController::_setActiveCandidateIndex(int index)
{
    PromptAssistModeState &modeState = stateOf(m_mode);
    if (modeState.candidates.isEmpty())
        return;
    // Bounded when stored as well: with three candidates -1 becomes 0 and 9 becomes 2.
    modeState.index = qBound(0, index, int(modeState.candidates.size()) - 1);
    Q_EMIT changed();
}

void PromptAssistController::_replaceWithCurrentCandidate()
{
    // A candidate of nothing but spaces trims to empty and is treated like no candidate.
    const QString candidate = current().currentCandidate().value_or(QString()).trimmed();
    if (candidate.isEmpty()) {
        const PromptAssistCopy words = copy();
        Q_EMIT notice(m_variant == PromptAssistVariant::Edit ? words.editNoCurrent() : words.generateNoCurrent());
        return;
    }
    Q_EMIT promptFilled(candidate);
}

void PromptAssistController::fillPrompt(const QString &text)
{
    Q_EMIT promptFilled(text);
}

} // namespace kavrel
