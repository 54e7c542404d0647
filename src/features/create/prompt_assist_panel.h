#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QPushButton;
class QVBoxLayout;

namespace kavrel {

class BusyIconButton;
class ChoiceChip;
class ExpandableSection;
class FrontendMultiLineEdit;
class PromptAssistController;
class ReferenceThumbnail;
class SessionStore;
class TextBlock;

/// What the screen does with candidates: start a task with one of them, or one with each.
struct PromptAssistPanelActions
{
    std::function<void(const QString &candidate)> createWithOne;
    std::function<void(const QStringList &candidates)> createWithAll;
};

/// The collapsible "AI 提示词助手" under a creation screen's prompt field, over its controller:
/// the two mode chips, the idea field with its button(s) or the reference picture with its buttons,
/// the mode's error, and the candidate switcher with its two dialogs. Buttons of a mode are disabled
/// while that mode works, the working one showing a spinner in place of its icon. Actions that send,
/// fill or open first take the keyboard focus away from the text fields. It shows what the controller
/// raises: confirmations and hints in the centred notice, a picture that cannot be read in the bottom bar.
class PromptAssistPanel final : public QWidget
{
    Q_OBJECT

public:
    PromptAssistPanel(SessionStore &store, PromptAssistController &controller, PromptAssistPanelActions actions,
                      QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PromptAssistPanel)

    /// The idea field (the screen binds its draft field "idea" to it).
    [[nodiscard]] FrontendMultiLineEdit *ideaField() const { return m_ideaField; }
    [[nodiscard]] ExpandableSection *section() const { return m_section; }
    [[nodiscard]] PromptAssistController &controller() const { return m_controller; }

    /// Opens the full-candidate dialog on `candidate`; a text given back fills the prompt field.
    void _openCandidatePrompt(const QString &candidate);
    /// Opens the dialog of all candidates of the current mode (nothing for an empty list).
    void _openAllCandidatesDialog();
    /// Shows the reference picture in the image viewer (title "参考图详情", no save).
    void _openReferenceImagePreview();

protected:
    void changeEvent(QEvent *event) override;

private:
    void buildIdeaPage();
    void buildPicturePage();
    void refresh();
    void refreshWording();
    void rebuildSwitcher();
    /// Runs a controller action after taking the focus away from the text fields.
    void send(const std::function<void()> &action);

    SessionStore &m_store;
    PromptAssistController &m_controller;
    PromptAssistPanelActions m_actions;
    ExpandableSection *m_section;
    TextBlock *m_intro;
    ChoiceChip *m_ideaChip;
    ChoiceChip *m_imageChip;
    QButtonGroup *m_chips;
    QWidget *m_ideaPage;
    TextBlock *m_ideaLabel;
    FrontendMultiLineEdit *m_ideaField;
    BusyIconButton *m_ideaDiverge = nullptr;
    BusyIconButton *m_ideaAsk;
    QWidget *m_picturePage;
    ReferenceThumbnail *m_thumbnail;
    TextBlock *m_pictureText;
    BusyIconButton *m_pick;
    BusyIconButton *m_imageDiverge = nullptr;
    BusyIconButton *m_imageAsk;
    TextBlock *m_error;
    QWidget *m_switcher;
    QVBoxLayout *m_switcherLayout;
};

} // namespace kavrel
