#pragma once

#include "prompt_assist.h"
#include "prompt_assist_copy.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace kavrel {

class BrandNotifier;
class SessionStore;

/// Which creation screen the assist serves: text-to-image or edit.
enum class PromptAssistVariant
{
    Generate,
    Edit
};

/// The assist state of one mode.
struct PromptAssistModeState
{
    QStringList candidates;
    /// As last set; read it through `clampedIndex`.
    int index = 0;
    bool busy = false;
    /// Edit screen: a divergent request of this mode runs.
    bool divergeBusy = false;
    std::optional<QString> error;

    /// A request of this mode runs: its buttons are disabled.
    [[nodiscard]] bool isWorking() const { return busy || divergeBusy; }
    /// The index within the list (0 for an empty list).
    [[nodiscard]] int clampedIndex() const;
    /// The candidate at the clamped index; none for an empty list.
    [[nodiscard]] std::optional<QString> currentCandidate() const;
};

/// The prompt assist of a creation screen, without widgets: the mode, both modes' candidates,
/// indexes, busy flags and errors, the reference picture, and the actions that ask the gateway for
/// candidates, pick a picture and put a candidate into the prompt field. Failures only set the
/// mode's error; successes and hints are raised as notices. After every wait it checks that it
/// still lives and that the session user is the one the request started for.
class PromptAssistController final : public QObject
{
    Q_OBJECT

public:
    /// The image picker: the chosen file, or an empty text when the user cancelled.
    using ImagePicker = std::function<QString()>;

    PromptAssistController(SessionStore &store, const BrandNotifier &brands, PromptAssistVariant variant,
                           QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PromptAssistController)

    [[nodiscard]] PromptAssistVariant variant() const { return m_variant; }
    /// The wording of the active skin.
    [[nodiscard]] PromptAssistCopy copy() const;

    [[nodiscard]] _PromptAssistMode assistMode() const { return m_mode; }
    void setAssistMode(_PromptAssistMode mode);
    [[nodiscard]] const PromptAssistModeState &state(_PromptAssistMode mode) const;
    /// The state of the current mode.
    [[nodiscard]] const PromptAssistModeState &current() const { return state(m_mode); }
    [[nodiscard]] const std::optional<QString> &assistImage() const { return m_assistImage; }

    /// Edit screen: the source image being edited. A different one resets the whole assist state.
    void setSourceImage(const std::optional<QString> &path);
    [[nodiscard]] const std::optional<QString> &sourceImage() const { return m_sourceImage; }
    /// Edit screen: the picture read by the picture mode, the reference picture else the source image.
    [[nodiscard]] std::optional<QString> pictureForReading() const;

    void setImagePicker(ImagePicker picker) { m_picker = std::move(picker); }

    /// Candidates from the idea (trimmed). Text-to-image asks plainly; the edit screen asks plainly or
    /// for divergent ones.
    QCoro::Task<void> _generatePromptFromIdea(QString idea, bool divergent = false);
    /// Text-to-image: candidates from the reference picture.
    QCoro::Task<void> _recognizeSelectedImagePrompt();
    /// Edit screen: candidates from `imagePath` (see pictureForReading), plain or divergent.
    QCoro::Task<void> _runImagePromptAssist(bool divergent, std::optional<QString> imagePath);
    /// Opens the image picker; a chosen picture, prepared for upload, becomes the reference picture
    /// and clears the picture candidates.
    QCoro::Task<void> _pickAssistImagePrompt();
    void _setActiveCandidateIndex(int index);
    /// Puts the current candidate (trimmed) into the prompt field, or says there is none.
    void _replaceWithCurrentCandidate();
    /// Puts `text` into the prompt field (from the full-candidate dialog).
    void fillPrompt(const QString &text);

Q_SIGNALS:
    void changed();
    /// A confirmation or hint for the centred notice.
    void notice(const QString &message);
    /// A failure outside the candidate requests (a picture that cannot be read), for the bottom bar.
    void failure(const QString &message);
    /// The prompt field's text is to become `text`, caret at the end.
    void promptFilled(const QString &text);

private:
    struct Outcome
    {
        QString noResult;
        QString ready;
        QString failure;
    };

    using Call = std::function<QCoro::Task<QStringList>()>;

    /// Runs one candidate request for `mode` with the busy flag `divergent` names.
    QCoro::Task<void> runRequest(_PromptAssistMode mode, bool divergent, Call call, Outcome texts);
    PromptAssistModeState &stateOf(_PromptAssistMode mode);
    void reset();

    SessionStore &m_store;
    const BrandNotifier &m_brands;
    PromptAssistVariant m_variant;
    _PromptAssistMode m_mode = _PromptAssistMode::Idea;
    PromptAssistModeState m_idea;
    PromptAssistModeState m_image;
    std::optional<QString> m_assistImage;
    std::optional<QString> m_sourceImage;
    ImagePicker m_picker;
    bool m_picking = false;
    /// Counts resets: an answer to a request made before the last reset is dropped.
    quint64 m_resets = 0;
};

} // namespace kavrel
