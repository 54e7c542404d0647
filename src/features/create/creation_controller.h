#pragma once

#include "image_capabilities.h"
#include "image_settings_resolution.h"
#include "image_task_kind.h"
#include "prompt_assist_copy.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace kavrel {

class BrandNotifier;
class SessionStore;

/// What a creation screen does without widgets, for either kind of task: it keeps the screen's
/// choices (count, resolution, aspect, quality, background, format), the last prompt a task was
/// started with and, for edits, the source image; it refuses a task that cannot start (empty
/// prompt, no source, a task running, a full history) with the reason, and starts the others on the
/// kind's task holder. Refusals and a task's notice are raised as `notice` (the centred notice), a
/// task that cannot start at all as `failure` (the bottom bar). After every wait it checks that it
/// still lives and that the session user is the one the task started for.
class CreationController final : public QObject
{
    Q_OBJECT

public:
    CreationController(SessionStore &store, const BrandNotifier &brands, ImageTaskKind kind,
                       QObject *parent = nullptr);
    ~CreationController() override;
    Q_DISABLE_COPY_MOVE(CreationController)

    [[nodiscard]] ImageTaskKind kind() const { return m_kind; }
    /// The wording of the active skin.
    [[nodiscard]] PromptAssistCopy copy() const;

    /// The choices as the user left them (not yet resolved against the capabilities).
    [[nodiscard]] const ImageSettingsChoices &choices() const { return m_choices; }
    void setChoices(const ImageSettingsChoices &choices);
    /// The aspect an automatic aspect choice stands for (from the window's shape).
    void setPreferredRatio(ImageAspectRatioOption ratio) { m_preferredRatio = ratio; }

    /// The options of this kind in the capabilities in use, and the choices resolved against them.
    [[nodiscard]] ImageActionOptions options() const;
    [[nodiscard]] ResolvedImageSettings resolved() const;
    /// The choices as shown: the resolved count, quality, background and format.
    [[nodiscard]] ImageSettingsChoices shownChoices() const;

    /// The prompt of the last task started here: the caption of results that carry none.
    [[nodiscard]] const QString &lastPrompt() const { return m_lastPrompt; }

    /// Edit: the picture to edit, a local file read again by every request. `prepared`: a file the
    /// session's picture preparation wrote (a pasted or dropped picture), removed once it is
    /// replaced (or this controller goes) and no task may read it any more.
    [[nodiscard]] const std::optional<QString> &sourceImage() const { return m_sourceImage; }
    void setSourceImage(const std::optional<QString> &path, bool prepared = false);

    /// The running kind's busy text while a task runs (nothing may change the source then).
    [[nodiscard]] std::optional<QString> busyNotice() const { return busyRefusal(false); }

    /// Whether a task may be started here now: none runs and, for edits, a source is chosen.
    [[nodiscard]] bool canSubmit() const;
    /// The kind of the running task, if any.
    [[nodiscard]] std::optional<ImageTaskKind> runningKind() const;

    /// The create button and Control+Enter: a task from the prompt field's text.
    QCoro::Task<void> submit(QString prompt);
    /// A task of one image from one candidate (the all-candidates dialog's use-this button).
    QCoro::Task<void> createWithCandidate(QString candidate);
    /// A task of one image per candidate (the dialog's create-with-all button).
    QCoro::Task<void> createWithAllCandidates(QStringList candidates);

Q_SIGNALS:
    void changed();
    /// A refusal or a task's notice, for the centred notice.
    void notice(const QString &message);
    /// A task that could not start, for the bottom bar.
    void failure(const QString &message);
    /// A task is about to start: the screen takes the keyboard focus away from its fields.
    void taskStarting();

private:
    /// Why no task of `count` images may start now, or none. `otherKindOnly`: the submit checks,
    /// which leave a running task of this kind to the holder's own refusal.
    [[nodiscard]] std::optional<QString> busyRefusal(bool otherKindOnly) const;
    [[nodiscard]] std::optional<QString> retentionRefusal(int count) const;
    [[nodiscard]] QString busyText(ImageTaskKind running) const;
    /// Starts `prompts` (one task of `count` images from prompts[0] when `batch` is false, one image
    /// per prompt otherwise) and raises its notice or failure.
    QCoro::Task<void> run(QStringList prompts, int count, bool batch, ImageTaskSettings settings);

    SessionStore &m_store;
    const BrandNotifier &m_brands;
    ImageTaskKind m_kind;
    ImageSettingsChoices m_choices;
    ImageAspectRatioOption m_preferredRatio = ImageAspectRatioOption::Wide16x9;
    QString m_lastPrompt;
    std::optional<QString> m_sourceImage;
    bool m_sourcePrepared = false;
};

} // namespace kavrel
