#pragma once

#include "image_task_kind.h"
#include "offered_picture.h"

#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

class QPushButton;

namespace kavrel {

class AppTitleBar;
class BusyIconButton;
class CreationController;
class CreationDraft;
class CreationResultsColumn;
class CreationWorkbench;
class EditSourceBox;
class FrontendMultiLineEdit;
class FrontendSection;
class ImageQuotaStatusCard;
class ImageSettingsPanel;
class InlineNotice;
class PromptAssistController;
class PromptAssistPanel;
struct AppContext;

/// The body both creation tabs share, for the kind of task it makes: the title bar, then the
/// workbench with the controls (quota card, for edits the source box, the prompt with its assist
/// panel, the notice while the other kind runs, the image settings and the create button) and the
/// results. The text-to-image and the edit screens set only the kind and name their actions.
///
/// The prompt and the idea are kept as a draft of the signed-in user. The capabilities are read
/// when the screen appears and again after each invalidation while it is shown.
///
/// The edit screen also takes its source from a picture dropped on the source box, or pasted
/// (Control+V) anywhere in the screen when the clipboard offers a picture, unless the focus is in a
/// text field and the clipboard also holds text (that text is pasted as usual).
class CreationScreen : public QWidget
{
    Q_OBJECT

public:
    /// The picker of the edit source: the chosen file, or an empty text when cancelled.
    using ImagePicker = std::function<QString()>;

    ~CreationScreen() override;
    Q_DISABLE_COPY_MOVE(CreationScreen)

    [[nodiscard]] ImageTaskKind kind() const;
    [[nodiscard]] CreationController &controller() const { return *m_controller; }
    [[nodiscard]] PromptAssistController &assist() const { return *m_assist; }
    [[nodiscard]] AppTitleBar *titleBar() const { return m_titleBar; }
    [[nodiscard]] CreationWorkbench *workbench() const { return m_workbench; }
    [[nodiscard]] ImageQuotaStatusCard *quotaCard() const { return m_quota; }
    [[nodiscard]] FrontendMultiLineEdit *promptField() const { return m_prompt; }
    [[nodiscard]] PromptAssistPanel *assistPanel() const { return m_assistPanel; }
    [[nodiscard]] InlineNotice *blockingNotice() const { return m_blocking; }
    [[nodiscard]] ImageSettingsPanel *settingsPanel() const { return m_settings; }
    [[nodiscard]] BusyIconButton *createButton() const { return m_create; }
    [[nodiscard]] CreationResultsColumn *results() const { return m_results; }
    /// Edit screen: the source box and "更换参考图" (null on the text-to-image screen).
    [[nodiscard]] EditSourceBox *sourceBox() const { return m_sourceBox; }
    [[nodiscard]] QPushButton *changeSourceButton() const { return m_changeSource; }

    /// Replaces the system's image picker (tests).
    void setImagePicker(ImagePicker picker) { m_picker = std::move(picker); }

    /// The create button and Control+Enter.
    void submit();

    /// Edit: makes an offered picture the source, as a picked file does; image data is written to
    /// a file of the session's picture preparation first (the box shows a spinner meanwhile).
    /// While a task runs, a centred notice tells why nothing changes.
    void takePicture(const OfferedPicture &picture);

protected:
    CreationScreen(AppContext &context, ImageTaskKind kind, QWidget *parent);

    /// Starts a task with one candidate, or with each of them.
    void createWithCandidate(const QString &candidate);
    void createWithAllCandidates(const QStringList &candidates);
    /// Edit: asks for the source image (only while no task runs); a choice replaces the source and
    /// resets the whole assist state.
    void _pickImage();

    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSourceControls();
    QWidget *buildPromptSection();
    void applyRunning();
    void applyBrand();
    void applySettings();
    void readCapabilities();
    /// The source the user chose; `prepared`: a file the picture preparation wrote.
    void useSource(const QString &path, bool prepared);
    QCoro::Task<void> writeSource(QImage image);
    /// Control+V reaching `target`: takes the clipboard's picture when it offers one and the paste
    /// is not text for a text field. Whether it was taken.
    bool pastePicture(QWidget *target);

    AppContext &m_context;
    CreationController *m_controller;
    PromptAssistController *m_assist;
    ImagePicker m_picker;
    AppTitleBar *m_titleBar = nullptr;
    CreationWorkbench *m_workbench = nullptr;
    ImageQuotaStatusCard *m_quota = nullptr;
    EditSourceBox *m_sourceBox = nullptr;
    QPushButton *m_changeSource = nullptr;
    FrontendSection *m_promptSection = nullptr;
    FrontendMultiLineEdit *m_prompt = nullptr;
    PromptAssistPanel *m_assistPanel = nullptr;
    InlineNotice *m_blocking = nullptr;
    ImageSettingsPanel *m_settings = nullptr;
    BusyIconButton *m_create = nullptr;
    CreationResultsColumn *m_results = nullptr;
    std::unique_ptr<CreationDraft> m_draft;
    quint64 m_pictureTicket = 0; // the latest offered picture wins over one still being written
};

} // namespace kavrel
