/*
 * Builds a creation screen for one task kind and wires its widgets to two controllers, one that
 * starts tasks and one that assists with the prompt. Input goes from the widgets to the
 * controllers; their signals and the store's providers come back through applySettings(),
 * applyRunning() and applyBrand(), which read the current values afresh and so may be called at
 * any time. An edit screen also takes a source picture from the file picker, a drop or a paste.
 * Pictures that are not yet files are written by a coroutine, and m_pictureTicket decides which of
 * several counts.
 */
#include "creation_screen.h"

#include "api_error.h"
#include "app_context.h"
#include "app_theme.h"
#include "app_title_bar.h"
#include "bottom_notice.h"
#include "brand_notifier.h"
#include "busy_icon_button.h"
#include "center_notice.h"
#include "creation_controller.h"
#include "creation_draft.h"
#include "creation_icons.h"
#include "creation_results.h"
#include "creation_workbench.h"
#include "edit_source_box.h"
#include "frontend_multi_line_edit.h"
#include "frontend_section.h"
#include "image_file_picker.h"
#include "image_quota_status_card.h"
#include "image_settings_panel.h"
#include "inline_notice.h"
#include "page_stack.h"
#include "picture_preparation.h"
#include "prompt_assist_controller.h"
#include "prompt_assist_panel.h"
#include "providers.h"
#include "screen_page.h"
#include "theme_controller.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QApplication>
#include <QClipboard>
#include <QCoroCore>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kCreateFontPixels = 18;
constexpr int kCreateHeight = 52;

bool isEdit(ImageTaskKind kind)
{
    return kind == ImageTaskKind::Edit;
}

/// The signed-in user's id as text; empty when signed out.
QString userIdOf(const SessionStore &store)
{
    const std::optional<QJsonObject> &user = store.authStateProvider.value();
    return user ? textOr(user->value(u"id"_s)).trimmed() : QString();
}

} // namespace

// The controllers are made first because the widgets built in the body hold on to them. The three
// apply calls near the end fill in the texts, options and states that the widgets are created
// without.
CreationScreen::CreationScreen(AppContext &context, ImageTaskKind kind, QWidget *parent)
    : QWidget(parent),
      m_context(context),
      m_controller(new CreationController(context.store, context.brands, kind, this)),
      m_assist(new PromptAssistController(context.store, context.brands,
                                          isEdit(kind) ? PromptAssistVariant::Edit : PromptAssistVariant::Generate,
                                          this))
{
    setObjectName(isEdit(kind) ? u"dizadovezeScreen"_s : u"viravezezadaScreen"_s);
    const bool edit = isEdit(kind);
    m_picker = [this] { return pickImageFile(this, u"选择原图"_s); };

    m_titleBar = new AppTitleBar(QString(), AppTitleBar::Kind::tab);
    m_quota = new ImageQuotaStatusCard(context.store, kind);

    QList<QWidget *> controls{m_quota};
    // Only an edit screen gets a source box, which is why the shared methods test m_sourceBox
    // before using it.
    if (edit)
        controls.append(buildSourceControls());
    // Creates m_prompt and m_assistPanel, which the draft below and applyBrand() use without a
    // test.
    controls.append(buildPromptSection());
    m_blocking = new InlineNotice(QString(), InlineNoticeTone::warning);
    m_blocking->setObjectName(u"creationBlockingNotice"_s);
    controls.append(m_blocking);

    ImageSettingsActions actions;
    // The controller takes the choices as a whole, so each handler copies the current set, changes
    // one field and stores it back: picking a count of 3 leaves quality and format alone. The
    // actions keep their own copy of this lambda, as the local one ends with the constructor.
    const auto update = [this](const std::function<void(ImageSettingsChoices &)> &change) {
        ImageSettingsChoices choices = m_controller->choices();
        change(choices);
        m_controller->setChoices(choices);
        // Run after every pick, since the panel shows the resolved choices and these may differ
        // from what was just picked.
        applySettings();
    };
    actions.onCount = [update](int value) { update([value](ImageSettingsChoices &c) { c.count = value; }); };
    actions.onResolution = [update](ImageResolutionTier value) {
        update([value](ImageSettingsChoices &c) { c.resolution = value; });
    };
    actions.onAspect = [update](ImageAspectRatioOption value) {
        update([value](ImageSettingsChoices &c) { c.aspect = value; });
    };
    actions.onQuality = [update](const QString &value) {
        update([value](ImageSettingsChoices &c) { c.quality = value; });
    };
    actions.onBackground = [update](const QString &value) {
        update([value](ImageSettingsChoices &c) { c.background = value; });
    };
    actions.onOutputFormat = [update](const QString &value) {
        update([value](ImageSettingsChoices &c) { c.outputFormat = value; });
    };
    const ImageCapabilities capabilities = context.store.imageCapabilitiesInUse();
    m_settings = new ImageSettingsPanel(edit ? capabilities.edit : capabilities.generate, capabilities.outputFormats,
                                        std::move(actions));
    controls.append(m_settings);

    m_create = new BusyIconButton(QIcon(), QString());
    m_create->setObjectName(u"createButton"_s);
    m_create->setMinimumHeight(kCreateHeight);
    m_create->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Lets Enter press the button while it has the focus; by default a push button outside a
    // dialog answers only to Space.
    m_create->setAutoDefault(true);
    // The application's style sheet sets every button's type size; this one is larger.
    m_create->setStyleSheet(u"QPushButton { font-size: %1px; }"_s.arg(kCreateFontPixels));
    connect(m_create, &QPushButton::clicked, this, &CreationScreen::submit);
    controls.append(m_create);

    m_results = new CreationResultsColumn(context, *m_controller);
    m_workbench = new CreationWorkbench(controls, {m_results});

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_titleBar);
    layout->addWidget(m_workbench, 1);

    // The draft is made after its fields, and released before them (in the destructor).
    m_draft = std::make_unique<CreationDraft>(context.store.sharedPrefs(), userIdOf(context.store),
                                              edit ? u"edit"_s : u"generate"_s,
                                              CreationDraft::Fields{{u"prompt"_s, m_prompt->document()},
                                                                    {u"idea"_s, m_assistPanel->ideaField()->document()}});

    connect(m_controller, &CreationController::notice, this,
            [this](const QString &message) { showCenterNotice(this, message); });
    connect(m_controller, &CreationController::failure, this,
            [this](const QString &message) { showBottomNotice(this, message); });
    connect(m_controller, &CreationController::taskStarting, this, [this] { dropTextFocus(this); });
    // A change may touch the choices or the source picture, and the source also decides whether
    // the create button is available, so both parts are refreshed.
    connect(m_controller, &CreationController::changed, this, [this] {
        applySettings();
        applyRunning();
    });
    connect(m_assist, &PromptAssistController::promptFilled, this, [this](const QString &text) {
        // setPlainText() leaves the cursor at the start; it is moved to the end so that the user
        // can go on typing after the filled-in prompt.
        m_prompt->setPlainText(text);
        m_prompt->moveCursor(QTextCursor::End);
    });
    context.store.activeImageTaskProvider.observe(this, [this](const auto &, const auto &) { applyRunning(); });
    context.store.imageCapabilitiesProvider.observe(this, [this](const auto &, const auto &) { applySettings(); });
    // Outdated capabilities are read again at once while the screen is shown (a tab is selected,
    // the window becomes active), else when it appears.
    connect(&context.store, &SessionStore::imageCapabilitiesInvalidated, this, [this] {
        if (isVisible())
            readCapabilities();
    });
    context.store.selectedImageModeProvider.observe(this, [this](const auto &, const auto &) { applySettings(); });
    connect(&context.themes, &ThemeController::themeChanged, this, &CreationScreen::applyBrand);
    applyBrand();
    applySettings();
    applyRunning();
    // Control+V reaches the focused widget first (a text field pastes itself): the application's
    // key presses are looked at before any widget sees them.
    if (edit)
        qApp->installEventFilter(this);
}

// QObject deletes children in the order they were added, and the controllers were added before the
// workbench. Left to that, the panels would outlive the controllers they refer to, so the
// workbench is deleted by hand. The draft has to let go even earlier, because the documents it was
// given belong to fields inside the workbench.
CreationScreen::~CreationScreen()
{
    m_draft->dispose();
    // The controls and results go while the controllers they show are still there.
    delete m_workbench;
}

ImageTaskKind CreationScreen::kind() const
{
    return m_controller->kind();
}

QWidget *CreationScreen::buildSourceControls()
{
    // The box and the button below it open the same picker. A dropped picture goes to
    // takePicture() instead, the path that pasted ones take too.
    m_sourceBox = new EditSourceBox;
    connect(m_sourceBox, &QAbstractButton::clicked, this, &CreationScreen::_pickImage);
    connect(m_sourceBox, &EditSourceBox::pictureDropped, this, &CreationScreen::takePicture);
    m_changeSource = new QPushButton(u"更换参考图"_s);
    m_changeSource->setObjectName(u"changeSourceButton"_s);
    setButtonKind(m_changeSource, ButtonKind::text);
    m_changeSource->setAutoDefault(true);
    connect(m_changeSource, &QPushButton::clicked, this, &CreationScreen::_pickImage);

    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_sourceBox);
    column->addWidget(m_changeSource, 0, Qt::AlignRight);
    return box;
}

QWidget *CreationScreen::buildPromptSection()
{
    m_prompt = new FrontendMultiLineEdit(4, 8);
    m_prompt->setObjectName(u"promptField"_s);
    // The panel reaches the task controller only through these two callbacks, so the screen stays
    // the one place that starts tasks.
    m_assistPanel = new PromptAssistPanel(
        m_context.store, *m_assist,
        {[this](const QString &candidate) { createWithCandidate(candidate); },
         [this](const QStringList &candidates) { createWithAllCandidates(candidates); }});

    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(m_prompt);
    column->addWidget(m_assistPanel);
    // The title stays empty here because it depends on the skin; applyBrand() sets it.
    m_promptSection = new FrontendSection(QString(), makeCreationIcon(CreationIcon::edit, Qt::black, 24), body,
                                          isEdit(kind()) ? u"说明要修改的内容，以及需要保留的细节。"_s
                                                         : u"描述你想看到的主体、场景和风格。"_s);
    m_promptSection->setObjectName(u"promptSection"_s);
    return m_promptSection;
}

// Sets everything that follows the skin, both words and icon colours. It ends with applyRunning(),
// because the create button's label and the blocking notice are worded by the skin as well as by
// the running task.
void CreationScreen::applyBrand()
{
    const AppBrand &brand = m_context.themes.theme().brand();
    const bool edit = isEdit(kind());
    m_titleBar->setTitle(edit ? brand.recallTitle : brand.materializeTitle);
    const QString promptLabel = edit ? brand.recallPromptLabel : brand.materializePromptLabel;
    m_promptSection->setTitle(promptLabel);
    m_prompt->setPlaceholderText(edit ? brand.recallPromptHint : brand.materializePromptHint);
    m_prompt->setAccessibleName(promptLabel);
    m_prompt->setTrailingIcon(makeCreationIcon(CreationIcon::edit, activeTheme().scheme().onSurfaceVariant, 20));
    m_create->setRestingIcon(makeCreationIcon(CreationIcon::lightning, activeTheme().scheme().onPrimary, 20));
    if (m_sourceBox)
        m_sourceBox->setPrompt(brand.recallPickHint);
    applyRunning();
}

void CreationScreen::applySettings()
{
    const ImageCapabilities capabilities = m_context.store.imageCapabilitiesInUse();
    // The options go in before the values, so the panel already offers the set against which the
    // values were resolved.
    m_settings->setOptions(isEdit(kind()) ? capabilities.edit : capabilities.generate, capabilities.outputFormats);
    m_settings->setValues(m_controller->shownChoices());
}

// Shows one of three situations. On an edit screen, with nothing running, the button carries its
// action label; a running edit makes it busy; a running creation leaves the label but shows the
// blocking notice. `running` is empty when idle, and an empty optional equals no kind, so `busy`
// is false then.
void CreationScreen::applyRunning()
{
    const AppBrand &brand = m_context.themes.theme().brand();
    const PromptAssistCopy words = m_controller->copy();
    const bool edit = isEdit(kind());
    const std::optional<ImageTaskKind> running = m_controller->runningKind();
    const bool busy = running == kind();
    const bool otherRuns = running && *running != kind();
    m_blocking->setText(edit ? words.generateBlocksEdit() : words.editBlocksGenerate());
    m_blocking->setVisible(otherRuns);
    m_create->setText(busy ? (edit ? brand.recallBusy : brand.materializeBusy)
                           : (edit ? brand.recallAction : brand.materializeAction));
    m_create->setBusy(busy);
    m_create->setAvailable(m_controller->canSubmit());
    // The workbench gets an empty function whenever no task may start, so its way of submitting
    // follows the same condition as the button.
    m_workbench->setOnSubmit(m_controller->canSubmit() ? std::function<void()>([this] { submit(); })
                                                       : std::function<void()>());
    if (m_sourceBox) {
        // Locked during a task of either kind, not just an edit: the source is a file that
        // requests read again, so it must not change under them.
        m_sourceBox->setAvailable(!running);
        m_sourceBox->setSource(m_controller->sourceImage());
        m_changeSource->setVisible(m_controller->sourceImage().has_value());
        m_changeSource->setEnabled(!running);
    }
}

// The text is taken when the task starts, so later typing does not affect it. The callback is
// empty because the outcome arrives through the controller's notice and failure signals.
void CreationScreen::submit()
{
    QCoro::connect(m_controller->submit(m_prompt->toPlainText()), this, [] {});
}

void CreationScreen::createWithCandidate(const QString &candidate)
{
    QCoro::connect(m_controller->createWithCandidate(candidate), this, [] {});
}

void CreationScreen::createWithAllCandidates(const QStringList &candidates)
{
    QCoro::connect(m_controller->createWithAllCandidates(candidates), this, [] {});
}

// Does nothing while a task of any kind runs. An empty path from the picker means nothing was
// chosen, and the present source stays.
void CreationScreen::_pickImage()
{
    if (m_controller->runningKind())
        return;
    dropTextFocus(this);
    const QString path = m_picker();
    if (path.isEmpty())
        return;
    useSource(path, false);
}

// Both controllers must name the same picture, or the assistant would describe one image while the
// task edits another. Only the task controller learns whether the file was prepared, since it is
// the one that removes such files.
void CreationScreen::useSource(const QString &path, bool prepared)
{
    m_controller->setSourceImage(path, prepared);
    m_assist->setSourceImage(path);
}

// Takes a dropped or pasted picture. A running task refuses it before the ticket moves, so a
// refused picture does not invalidate one that is still being written.
void CreationScreen::takePicture(const OfferedPicture &picture)
{
    if (!m_sourceBox)
        return;
    if (const std::optional<QString> busy = m_controller->busyNotice()) {
        showCenterNotice(this, *busy);
        return;
    }
    // Raised for files too, not only for images to be written. If a paste holds ticket 1 and a
    // file is dropped meanwhile, the ticket becomes 2, and the paste finds itself overtaken when
    // its write ends.
    ++m_pictureTicket;
    if (const auto *file = std::get_if<QString>(&picture)) {
        // An overtaken write returns without clearing its preparing mark, so the file that
        // replaces it does so here.
        m_sourceBox->setPreparing(false);
        useSource(*file, false);
        return;
    }
    QCoro::connect(writeSource(std::get<QImage>(picture)), this, [] {});
}

// Writes the image to a file and makes it the source. The image is a by-value parameter because
// the coroutine outlives the call that started it.
QCoro::Task<void> CreationScreen::writeSource(QImage image)
{
    // What is needed after the wait is fetched now: the screen may be destroyed meanwhile, and
    // m_context could then no longer be reached through it. The check after the wait tests `self`
    // first for the same reason, before it reads m_pictureTicket.
    const QPointer<CreationScreen> self(this);
    SessionStore &store = m_context.store;
    const std::optional<QString> sessionUser = store.gatewayClient().sessionUserId();
    const quint64 ticket = m_pictureTicket;
    m_sourceBox->setPreparing(true);
    QString path;
    std::optional<QString> failure;
    try {
        path = co_await store.picturePreparation().writePicture(std::move(image));
    } catch (...) {
        // Only kept here, not shown: whether the screen still exists is checked further down, and
        // a message about an overtaken picture would mislead.
        failure = friendlyError(std::current_exception(), u"无法保存粘贴的图片。"_s);
    }
    // Written for a screen that has gone, another user, or overtaken by a later picture: unused.
    if (!self || ticket != m_pictureTicket || store.gatewayClient().sessionUserId() != sessionUser) {
        // The file was written for nobody and is handed back to the store. After a failed write
        // the path is empty and there is nothing to release.
        if (!path.isEmpty())
            store.releasePreparedPicture(path);
        co_return;
    }
    // Reached only with the latest ticket, so this cannot clear the mark of a newer picture that
    // is still being written.
    m_sourceBox->setPreparing(false);
    if (failure) {
        showBottomNotice(this, *failure);
        co_return;
    }
    // A task may have started while the picture was written.
    if (const std::optional<QString> busy = m_controller->busyNotice()) {
        // The controller takes charge of a prepared file only through useSource(), so a refusal
        // here has to release it.
        store.releasePreparedPicture(path);
        showCenterNotice(this, *busy);
        co_return;
    }
    useSource(path, true);
}

// Returns whether the paste was dealt with here. That is also true when takePicture() refuses
// because a task runs: the key press is then used up and the user sees the notice.
bool CreationScreen::pastePicture(QWidget *target)
{
    // Text the user copied, not the addresses of copied files (which QMimeData also offers as text).
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // With the focus in the prompt field, plain text on the clipboard is left to the field, while
    // an image alone becomes the source. With the focus on a button, a picture is taken even if
    // text lies beside it.
    if (!mime || (takesText(target) && mime->hasFormat(u"text/plain"_s)))
        return false;
    const std::optional<OfferedPicture> picture = offeredPicture(mime);
    if (!picture)
        return false;
    takePicture(*picture);
    return true;
}

bool CreationScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Every event of the application passes through here, so the cheap type test comes first; it
    // also makes the cast to QKeyEvent valid. Returning true keeps the key press from the focused
    // widget, so it happens only when pastePicture() has dealt with it.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
        auto *target = static_cast<QWidget *>(watched);
        // Within this screen, or the shell around it holding the focus, while the screen is shown
        // and no page or dialog covers it.
        const bool here = target == this || isAncestorOf(target) || target->isAncestorOf(this);
        if (here && isVisible() && isOnTopmostPage(this) && pastePicture(target))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CreationScreen::readCapabilities()
{
    m_context.store.readImageCapabilities();
}

// Reads the capabilities at each showing, which makes up for invalidations that arrived while the
// screen was hidden and were skipped. The ratio is taken from the top-level window's size, not
// from this widget's.
void CreationScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_controller->setPreferredRatio(_defaultAspectRatioForDevice(window()->size()));
    readCapabilities();
}

// Keeps the automatic aspect in line with the window, so a task started after it was made tall and
// narrow uses the new shape.
void CreationScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_controller->setPreferredRatio(_defaultAspectRatioForDevice(window()->size()));
}

} // namespace kavrel
