/*
 * Shows the prompt assist as a foldable panel and passes the user's presses on to the controller.
 * A press runs a controller action through send; the controller answers with changed, and refresh
 * then sets the widgets from the controller's state, ending with a freshly built candidate
 * switcher. The panel keeps no candidates, mode or busy flags of its own, so refresh can run at
 * any time and gives the same picture for the same state. Wording and icon colours depend on the
 * skin and are set in refreshWording, which ends in refresh. Widgets that exist only for the Edit
 * variant are tested before use.
 */
#include "prompt_assist_panel.h"

#include "all_candidates_dialog.h"
#include "app_theme.h"
#include "bottom_notice.h"
#include "brand_notifier.h"
#include "busy_icon_button.h"
#include "center_notice.h"
#include "choice_chip.h"
#include "creation_icons.h"
#include "expandable_section.h"
#include "frontend_multi_line_edit.h"
#include "full_candidate_dialog.h"
#include "icons.h"
#include "image_file_picker.h"
#include "image_preview_screen.h"
#include "page_stack.h"
#include "prompt_assist_controller.h"
#include "prompt_candidate_toolbar.h"
#include "providers.h"
#include "reference_thumbnail.h"
#include "screen_page.h"
#include "text_block.h"
#include "widget_environment.h"

#include <QApplication>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoroTask>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kButtonIcon = BusyIconButton::iconSide;

// The colour is fixed into the icon when it is made, so a change of skin needs new icons;
// refreshWording makes them.
QIcon buttonIcon(CreationIcon icon)
{
    return makeCreationIcon(icon, activeTheme().scheme().primary, kButtonIcon);
}

// The button starts without parent and label: the layout it is added to gives it a parent, and
// refreshWording gives it its text.
BusyIconButton *actionButton(CreationIcon icon, const QString &name)
{
    auto *button = new BusyIconButton(buttonIcon(icon), QString());
    button->setObjectName(name);
    setButtonKind(button, ButtonKind::outlined);
    return button;
}

/// The current candidate, at most four lines with an ellipsis, and an expand mark: a press opens it
/// in full.
class CandidatePreview final : public QAbstractButton
{
public:
    explicit CandidatePreview(const QString &text) : m_text(new TextBlock(TextRole::bodyMedium, text))
    {
        setObjectName(u"candidatePreview"_s);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        // The button's own text is not painted, as paintEvent draws only the box; the visible
        // words come from the text block.
        setText(text);
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        m_text->setMaximumLines(4);
        m_text->setTone(TextTone::onSurface);
        // The text and the mark lie on top of the button, so they let the mouse through; otherwise
        // a press on them would not reach the button.
        m_text->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *expand = new IconView(makeCreationIcon(CreationIcon::expand, Qt::black, 18), 18);
        expand->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 10, 10);
        row->setSpacing(8);
        row->addWidget(m_text, 1);
        row->addWidget(expand, 0, Qt::AlignTop);
    }
    [[nodiscard]] QSize sizeHint() const override { return layout()->sizeHint(); }
    [[nodiscard]] QSize minimumSizeHint() const override { return layout()->minimumSize(); }
    // The text wraps, so the height depends on the width; all size questions go to the row layout,
    // which knows the text block's line limit.
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override { return layout()->heightForWidth(width); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const ColorScheme &scheme = activeTheme().scheme();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath box;
        // The half-pixel inset puts the one-pixel outline on whole pixels: in a box 200 wide the
        // path runs from 0.5 to 199.5, and the pen covers the outermost pixel on each side.
        box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        // Pressed wins over hovered, because the mouse is normally over the button in both cases.
        painter.fillPath(box, withOpacity(scheme.primary, isDown() ? 0.12 : underMouse() ? 0.08 : 0.05));
        painter.setPen(QPen(withOpacity(scheme.primary, 0.25), 1));
        painter.drawPath(box);
    }

private:
    TextBlock *m_text;
};

} // namespace

// The switcher's layout is constructed on m_switcher, so the class must declare m_switcher before
// m_switcherLayout: members are initialised in the order of declaration, not of this list.
PromptAssistPanel::PromptAssistPanel(SessionStore &store, PromptAssistController &controller,
                                     PromptAssistPanelActions actions, QWidget *parent)
    : QWidget(parent), m_store(store), m_controller(controller), m_actions(std::move(actions)),
      m_intro(new TextBlock(TextRole::bodySmall)), m_ideaChip(new ChoiceChip(QString())),
      m_imageChip(new ChoiceChip(QString())), m_chips(new QButtonGroup(this)),
      m_error(new TextBlock(TextRole::bodySmall)), m_switcher(new QWidget),
      m_switcherLayout(new QVBoxLayout(m_switcher))
{
    setObjectName(u"promptAssistPanel"_s);
    const bool edit = controller.variant() == PromptAssistVariant::Edit;
    m_intro->setObjectName(u"assistIntro"_s);
    m_intro->setTone(TextTone::onSurfaceVariant);
    m_ideaChip->setObjectName(u"ideaModeChip"_s);
    m_imageChip->setObjectName(u"imageModeChip"_s);
    // Being exclusive, the group unchecks the other chip itself, so refresh only has to check the
    // one for the current mode.
    m_chips->setExclusive(true);
    m_chips->addButton(m_ideaChip);
    m_chips->addButton(m_imageChip);
    // Connected to clicked, which setChecked does not emit, so the chip checked by refresh does
    // not call back into the controller.
    connect(m_ideaChip, &QAbstractButton::clicked, this, [this] { m_controller.setAssistMode(_PromptAssistMode::Idea); });
    connect(m_imageChip, &QAbstractButton::clicked, this,
            [this] { m_controller.setAssistMode(_PromptAssistMode::Image); });
    m_error->setObjectName(u"assistError"_s);
    m_error->setTone(TextTone::error);
    m_switcher->setObjectName(u"candidateSwitcher"_s);
    m_switcherLayout->setContentsMargins(0, 0, 0, 0);
    m_switcherLayout->setSpacing(8);

    // Both pages must exist before the column below takes them in, and before refreshWording
    // touches their widgets.
    buildIdeaPage();
    buildPicturePage();

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_intro);
    m_intro->setVisible(edit); // once it has a parent, lest it open a window of its own
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(m_ideaChip);
    chips->addWidget(m_imageChip);
    chips->addStretch(1);
    column->addLayout(chips);
    column->addWidget(m_ideaPage);
    column->addWidget(m_picturePage);
    column->addWidget(m_error);
    column->addWidget(m_switcher);

    m_section = new ExpandableSection(u"AI 提示词助手"_s, u"思路推演 · 参考图识别"_s, body, true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_section);

    // The controller opens no dialog itself; until a picker is set, its pick action returns at
    // once.
    controller.setImagePicker([this] { return pickImageFile(this, u"选择参考图"_s); });
    // The changed signal is the way back from the controller: clicks do not update the panel
    // directly, they wait for this.
    connect(&controller, &PromptAssistController::changed, this, &PromptAssistPanel::refresh);
    connect(&controller, &PromptAssistController::notice, this,
            [this](const QString &message) { showCenterNotice(this, message); });
    connect(&controller, &PromptAssistController::failure, this,
            [this](const QString &message) { showBottomNotice(this, message); });
    // Last, since it writes to nearly all the widgets made above. It also shows whatever state the
    // controller already holds.
    refreshWording();
}

void PromptAssistPanel::buildIdeaPage()
{
    const bool edit = m_controller.variant() == PromptAssistVariant::Edit;
    m_ideaPage = new QWidget;
    m_ideaPage->setObjectName(u"ideaPage"_s);
    m_ideaLabel = new TextBlock(TextRole::labelLarge);
    m_ideaLabel->setTone(TextTone::fieldLabel);
    m_ideaField = new FrontendMultiLineEdit(1, 2);
    m_ideaField->setObjectName(u"ideaField"_s);
    m_ideaAsk = actionButton(CreationIcon::lightning, u"ideaAsk"_s);
    connect(m_ideaAsk, &QPushButton::clicked, this, [this] {
        // The callback is empty because the outcome arrives through the controller's signals, not
        // as a result. The field is read when the button is pressed, so later typing does not
        // alter a running request.
        send([this] { QCoro::connect(m_controller._generatePromptFromIdea(m_ideaField->toPlainText()), this, [] {}); });
    });
    auto *column = new QVBoxLayout(m_ideaPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_ideaLabel);
    column->addWidget(m_ideaField);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    // The divergent button is made for the Edit variant only, which is why refresh and
    // refreshWording test the pointer first.
    if (edit) {
        m_ideaDiverge = actionButton(CreationIcon::route, u"ideaDiverge"_s);
        connect(m_ideaDiverge, &QPushButton::clicked, this, [this] {
            send([this] {
                QCoro::connect(m_controller._generatePromptFromIdea(m_ideaField->toPlainText(), true), this, [] {});
            });
        });
        buttons->addWidget(m_ideaDiverge);
    }
    buttons->addWidget(m_ideaAsk);
    column->addLayout(buttons);
}

void PromptAssistPanel::buildPicturePage()
{
    const bool edit = m_controller.variant() == PromptAssistVariant::Edit;
    m_picturePage = new QWidget;
    m_picturePage->setObjectName(u"picturePage"_s);
    m_thumbnail = new ReferenceThumbnail;
    // The thumbnail may also show the source image, but the preview opens for a reference picture
    // alone, so a press on the source does nothing.
    connect(m_thumbnail, &QAbstractButton::clicked, this, [this] { send([this] { _openReferenceImagePreview(); }); });
    m_pictureText = new TextBlock(TextRole::bodySmall);
    m_pictureText->setObjectName(u"pictureText"_s);
    m_pictureText->setTone(TextTone::onSurfaceVariant);
    m_pictureText->setLineHeight(1.45);
    m_pick = actionButton(CreationIcon::addPhoto, u"pickPicture"_s);
    connect(m_pick, &QPushButton::clicked, this,
            [this] { send([this] { QCoro::connect(m_controller._pickAssistImagePrompt(), this, [] {}); }); });
    m_imageAsk = actionButton(CreationIcon::imageSearch, u"imageAsk"_s);
    // Shared by the plain and the divergent button. It captures by value, because the connections
    // keep copies of it long after this function has returned.
    const auto readPicture = [this, edit](bool divergent) {
        send([this, edit, divergent] {
            // Edit falls back to the source image when no reference picture is chosen; Generate
            // reads the reference picture only, and the controller asks for one if it is missing.
            // The picture is looked up at the press, not when the page is built.
            if (edit)
                QCoro::connect(m_controller._runImagePromptAssist(divergent, m_controller.pictureForReading()), this,
                               [] {});
            else
                QCoro::connect(m_controller._recognizeSelectedImagePrompt(), this, [] {});
        });
    };
    connect(m_imageAsk, &QPushButton::clicked, this, [readPicture] { readPicture(false); });

    auto *column = new QVBoxLayout(m_picturePage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addWidget(m_thumbnail, 0, Qt::AlignTop);
    row->addWidget(m_pictureText, 1, Qt::AlignVCenter);
    column->addLayout(row);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_pick);
    if (edit) {
        m_imageDiverge = actionButton(CreationIcon::route, u"imageDiverge"_s);
        connect(m_imageDiverge, &QPushButton::clicked, this, [readPicture] { readPicture(true); });
        buttons->addWidget(m_imageDiverge);
    }
    buttons->addWidget(m_imageAsk);
    column->addLayout(buttons);
}

void PromptAssistPanel::send(const std::function<void()> &action)
{
    // The focus leaves the text field before the action runs, so whatever the action opens or
    // shows does not find the field still being edited.
    dropTextFocus(window());
    action();
}

void PromptAssistPanel::refreshWording()
{
    const PromptAssistCopy words = m_controller.copy();
    const AppBrand &brand = activeTheme().brand();
    const bool edit = m_controller.variant() == PromptAssistVariant::Edit;
    m_ideaChip->setText(words.ideaModeLabel);
    m_imageChip->setText(words.imageModeLabel);
    // The new labels may be wider or narrower, so the layout is told to ask the chips for their
    // size again.
    m_ideaChip->updateGeometry();
    m_imageChip->updateGeometry();
    // The label comes first, since the line after it reads the label's text back as the field's
    // accessible name.
    m_ideaLabel->setText(edit ? words.editVerb + u"意图"_s : brand.materializeVerb + u"思路"_s);
    m_ideaField->setAccessibleName(m_ideaLabel->text());
    m_ideaField->setPlaceholderText(edit ? brand.recallPromptHint : brand.materializePromptHint);
    m_ideaAsk->setText(words.ideaVerb);
    m_imageAsk->setText(words.imageVerb);
    if (m_ideaDiverge)
        m_ideaDiverge->setText(u"发散"_s);
    if (m_imageDiverge)
        m_imageDiverge->setText(u"发散"_s);
    // The icons take the skin's colour.
    const std::pair<BusyIconButton *, CreationIcon> icons[] = {{m_ideaAsk, CreationIcon::lightning},
                                                               {m_imageAsk, CreationIcon::imageSearch},
                                                               {m_pick, CreationIcon::addPhoto},
                                                               {m_ideaDiverge, CreationIcon::route},
                                                               {m_imageDiverge, CreationIcon::route}};
    for (const auto &[button, icon] : icons) {
        // In the Generate variant the two divergent entries are null and are skipped here.
        if (button)
            button->setRestingIcon(buttonIcon(icon));
    }
    refresh();
}

void PromptAssistPanel::refresh()
{
    const PromptAssistCopy words = m_controller.copy();
    const bool edit = m_controller.variant() == PromptAssistVariant::Edit;
    const bool image = m_controller.assistMode() == _PromptAssistMode::Image;
    (image ? m_imageChip : m_ideaChip)->setChecked(true);
    // The pages share one place in the column, so exactly one of them is visible, matching the
    // checked chip.
    m_ideaPage->setVisible(!image);
    m_picturePage->setVisible(image);

    const std::optional<QString> &source = m_controller.sourceImage();
    const std::optional<QString> &reference = m_controller.assistImage();
    // The intro is visible on the Edit variant only, so its text is left alone elsewhere.
    if (edit)
        m_intro->setText(source ? words.editIntroWithImage() : words.editIntroNoImage());

    const PromptAssistModeState &idea = m_controller.state(_PromptAssistMode::Idea);
    const PromptAssistModeState &picture = m_controller.state(_PromptAssistMode::Image);
    // Busy marks the button whose request runs, while availability covers the whole mode. During a
    // divergent idea request m_ideaDiverge is busy and m_ideaAsk is not, yet both are unavailable.
    m_ideaAsk->setBusy(idea.busy);
    m_ideaAsk->setAvailable(!idea.isWorking());
    if (m_ideaDiverge) {
        m_ideaDiverge->setBusy(idea.divergeBusy);
        m_ideaDiverge->setAvailable(!idea.isWorking());
    }
    m_imageAsk->setBusy(picture.busy);
    m_imageAsk->setAvailable(!picture.isWorking());
    // Picking is locked too while a picture request runs, so the reference picture cannot be
    // swapped from here under a running request.
    m_pick->setAvailable(!picture.isWorking());
    if (m_imageDiverge) {
        m_imageDiverge->setBusy(picture.divergeBusy);
        m_imageDiverge->setAvailable(!picture.isWorking());
    }

    // The same preference as pictureForReading: the reference picture, else on the Edit variant
    // the source image. The thumbnail thus shows what a request would read.
    if (reference)
        m_thumbnail->setPicture(reference, true);
    else
        m_thumbnail->setPicture(edit ? source : std::nullopt, false);
    // The text follows three cases: a reference picture is chosen, only a source image is there to
    // read on the Edit variant, or there is nothing to read yet.
    if (reference)
        m_pictureText->setText(words.imageSelectedText());
    else if (edit && source)
        m_pictureText->setText(u"当前原图可直接"_s + words.imageVerb + u"，也可另选参考图。"_s);
    else
        m_pictureText->setText(words.imageEmptyText());
    if (edit)
        m_pick->setText(reference ? u"更换参考图"_s : u"选择参考图"_s);
    else
        m_pick->setText(reference ? u"更换"_s : u"选择"_s);

    // Only the current mode's error is shown; one left in the other mode appears when the user
    // switches to it.
    const std::optional<QString> &error = m_controller.current().error;
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error && !error->isEmpty());
    rebuildSwitcher();
}

void PromptAssistPanel::rebuildSwitcher()
{
    // The focus stays on the same kind of button across the rebuild (paging with the keyboard).
    QWidget *focused = QApplication::focusWidget();
    // Remembered by object name, as the button itself is about to be replaced. It must be read
    // before the loop below, because hiding a focused widget takes its focus away.
    const QString focusedName = focused && m_switcher->isAncestorOf(focused) ? focused->objectName() : QString();
    // Often reached from a click on one of these very buttons, since paging changes the index and
    // that emits changed. Deleting at once would destroy a button still handling its click, so the
    // old content is hidden now and deleted once control is back in the event loop.
    for (QWidget *old : m_switcher->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->deleteLater();
    }
    const PromptAssistModeState &state = m_controller.current();
    m_switcher->setVisible(!state.candidates.isEmpty());
    // Without candidates the switcher stays hidden and empty; past this point the clamped index is
    // a valid position in the list.
    if (state.candidates.isEmpty())
        return;

    const PromptAssistCopy words = m_controller.copy();
    const bool edit = m_controller.variant() == PromptAssistVariant::Edit;
    const int count = int(state.candidates.size());
    const int index = state.clampedIndex();
    const QString candidate = state.candidates.at(index);

    auto *content = new QWidget(m_switcher);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    std::function<void()> previous;
    std::function<void()> next;
    // A function left empty means there is no neighbour on that side. With three candidates, index
    // 0 has only next (to 1), index 1 has both, and index 2 has only previous (to 1).
    if (index > 0)
        previous = [this, index] { m_controller._setActiveCandidateIndex(index - 1); };
    if (index < count - 1)
        next = [this, index] { m_controller._setActiveCandidateIndex(index + 1); };
    auto *toolbar = new PromptCandidateToolbar(
        edit ? words.editSwitcherLabel(index, count) : words.generateSwitcherLabel(index, count),
        edit ? words.previousEditTooltip() : words.previousGenerateTooltip(),
        edit ? words.nextEditTooltip() : words.nextGenerateTooltip(), activeTheme().brand().accent,
        [this] { _openAllCandidatesDialog(); }, previous, next);
    column->addWidget(toolbar);
    auto *preview = new CandidatePreview(candidate);
    // The lambda holds its own copy of the text, so the dialog opens exactly the candidate this
    // preview shows.
    connect(preview, &QAbstractButton::clicked, this, [this, candidate] { _openCandidatePrompt(candidate); });
    column->addWidget(preview);
    auto *fill = new QPushButton(u"填入"_s);
    fill->setObjectName(u"fillCurrentCandidate"_s);
    connect(fill, &QPushButton::clicked, this, [this] { send([this] { m_controller._replaceWithCurrentCandidate(); }); });
    auto *fillRow = new QHBoxLayout;
    fillRow->addStretch(1);
    fillRow->addWidget(fill);
    column->addLayout(fillRow);
    m_switcherLayout->addWidget(content);

    if (!focusedName.isEmpty()) {
        auto *again = content->findChild<QWidget *>(focusedName);
        // Paging can disable the button just used. Going from index 1 to 2 of three leaves nothing
        // after it, so the focus moves from nextCandidate to previousCandidate and the keyboard
        // user can page back. With a single candidate neither may be enabled, and then no focus is
        // set.
        if (again && !again->isEnabled())
            again = content->findChild<QWidget *>(focusedName == u"nextCandidate"_s ? u"previousCandidate"_s
                                                                                    : u"nextCandidate"_s);
        if (again && again->isEnabled())
            again->setFocus(Qt::TabFocusReason);
    }
}

void PromptAssistPanel::_openCandidatePrompt(const QString &candidate)
{
    dropTextFocus(window());
    const PromptAssistCopy words = m_controller.copy();
    const AppBrand &brand = activeTheme().brand();
    const bool edit = m_controller.variant() == PromptAssistVariant::Edit;
    FullCandidateDialogTexts texts{edit ? words.editFullTitle() : words.generateFullTitle(),
                                   edit ? brand.recallPromptHint : brand.materializePromptHint,
                                   edit ? words.fillEdit() : words.fillGenerate()};
    // The result is optional: no text, or an empty one, leaves the prompt field as it is. The text
    // goes through fillPrompt as it stands, without the trimming that _replaceWithCurrentCandidate
    // does, and the current index does not change.
    QCoro::connect(openFullCandidateDialog(this, texts, candidate), this, [this](const std::optional<QString> &text) {
        if (text && !text->isEmpty())
            m_controller.fillPrompt(*text);
    });
}

void PromptAssistPanel::_openAllCandidatesDialog()
{
    // A copy, because the controller's list may be replaced while the dialog is open. The create
    // actions below use this copy, so the chosen index refers to the list the user saw.
    const QStringList candidates = m_controller.current().candidates;
    if (candidates.isEmpty())
        return;
    dropTextFocus(window());
    const PromptAssistCopy words = m_controller.copy();
    const bool edit = m_controller.variant() == PromptAssistVariant::Edit;
    const int n = int(candidates.size());
    AllCandidatesDialogTexts texts{edit ? words.editAllTitle() : words.generateAllTitle(),
                                   edit ? words.editCountLabel(n) : words.generateCountLabel(n),
                                   edit ? words.editUseThisLabel() : words.generateUseThisLabel(),
                                   edit ? words.editBatchLabel(n) : words.generateBatchLabel(n),
                                   activeTheme().brand().accent};
    QCoro::connect(openAllCandidatesDialog(this, texts, candidates), this,
                   [this, candidates](const std::optional<AllCandidatesChoice> &choice) {
                       // No choice means the dialog was left without picking an action, and
                       // nothing changes.
                       if (!choice)
                           return;
                       switch (choice->action) {
                       case AllCandidatesChoice::Action::fill:
                           // The index is set first, because _replaceWithCurrentCandidate takes
                           // whichever candidate is current.
                           m_controller._setActiveCandidateIndex(choice->index);
                           m_controller._replaceWithCurrentCandidate();
                           break;
                       case AllCandidatesChoice::Action::createOne:
                           // The switcher moves to the chosen candidate as well, so the panel
                           // shows the one being created.
                           m_controller._setActiveCandidateIndex(choice->index);
                           if (m_actions.createWithOne)
                               m_actions.createWithOne(candidates.at(choice->index));
                           break;
                       case AllCandidatesChoice::Action::createAll:
                           // The owner may leave either action unset, and calling an empty
                           // std::function would throw.
                           if (m_actions.createWithAll)
                               m_actions.createWithAll(candidates);
                           break;
                       }
                   });
}

void PromptAssistPanel::_openReferenceImagePreview()
{
    const std::optional<QString> &reference = m_controller.assistImage();
    PageStack *stack = PageStack::of(this);
    // Quietly does nothing without a reference picture, or when the panel does not sit in a page
    // stack that could show the preview.
    if (!reference || !stack)
        return;
    PreviewImageEntry entry;
    entry.localPath = *reference;
    entry.displayName = u"参考图详情"_s;
    stack->push(new ImagePreviewScreen(m_store.imageCache(), {entry}, 0, false));
}

void PromptAssistPanel::changeEvent(QEvent *event)
{
    // The base class handles the event first; the palette change then stands for a change of skin,
    // and refreshWording renews texts, icons and, through refresh, the switcher with its accent
    // colour.
    QWidget::changeEvent(event);
    // A new skin speaks its own words.
    if (event->type() == QEvent::PaletteChange)
        refreshWording();
}

} // namespace kavrel
