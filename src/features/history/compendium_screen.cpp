/*
 * Turns the state of a history controller into a page of image-record cards, and turns clicks,
 * typing and F5 back into controller calls. The constructor builds the widgets, connects the
 * controller's signals and then starts it. From there `changed` and model resets lead to
 * applyState, which works out visibility, texts and enabled flags from the controller afresh.
 * Theme changes go through applyBrand, which ends in applyState and a rebind of the cards.
 * Deletions wait for a confirmation dialog, and image previews are pushed on the surrounding
 * PageStack.
 */
#include "compendium_screen.h"

#include "action_icons.h"
#include "app_bar_button.h"
#include "app_context.h"
#include "app_theme.h"
#include "bottom_notice.h"
#include "center_notice.h"
#include "compendium_card.h"
#include "compendium_controller.h"
#include "compendium_prompt_sheet.h"
#include "confirmation_dialog.h"
#include "frontend_state_card.h"
#include "history_records.h"
#include "image_preview_screen.h"
#include "list_grid.h"
#include "page_stack.h"
#include "png_text_chunks.h"
#include "progress_ring.h"
#include "providers.h"
#include "text_block.h"
#include "theme_controller.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace kavrel {

namespace {

// Side inset of the grid's content in pixels. The app bar derives its own margins from it: 20 + 4
// = 24 on the left and 20 - 4 = 16 on the right.
constexpr int kSideMargin = 20;

// Trims the field's text, so a value of nothing but spaces counts as empty for callers such as
// openPreview, which skips records without a url.
QString recordText(const QJsonObject &record, const char *key)
{
    return textOr(record.value(QLatin1String(key))).trimmed();
}

/// A progress ring laid over the middle of `button`, shown instead of its icon while busy.
ProgressRing *ringOver(QToolButton *button)
{
    auto *ring = new ProgressRing(20, 2, button);
    // The position is fixed, not computed from the button: a ring of 20 px at 10, 10 is centred in
    // a button of 40 by 40 px, and another button size would need other offsets.
    ring->setGeometry(10, 10, 20, 20);
    // The ring covers the middle of the button and would otherwise take the mouse events meant for
    // it.
    ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    ring->hide();
    return ring;
}

// The chip is returned without a parent; the layout buildHeader puts it into hands it to the
// header widget. That one chip of a row is checked at a time comes from the button group, not from
// here.
QPushButton *chip(const QString &label, const QString &objectName)
{
    auto *button = new QPushButton(label);
    button->setObjectName(objectName);
    button->setCheckable(true);
    // Outside a dialog a push button is not auto-default by itself. With this set, Enter and
    // Return press the focused chip, as Space does.
    button->setAutoDefault(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

// The order of the steps matters. applyBrand and applyState use the widgets made by the three
// build functions without null checks, so the signals are connected, and the controller started,
// after the header, footer and app bar exist.
CompendiumScreen::CompendiumScreen(AppContext &context, Observable<int> &reloadCounter,
                                   std::unique_ptr<DownloadsChannel> channel, QWidget *parent)
    : QWidget(parent),
      m_context(context),
      m_controller(new CompendiumController(context.store, std::move(channel), nullptr, this))
{
    setObjectName(QStringLiteral("compendiumScreen"));

    ImageCacheService &cache = context.store.imageCache();
    // A hidden card used for measuring: the grid's height callback asks it how tall a record's
    // card will be, so no displayed card has to be touched for that.
    m_measure = new CompendiumCard(cache, this);
    m_measure->hide();
    // The grid works through three callbacks: create an empty card, fill a card for an index, and
    // give the height for an index. A card's signals are connected once, at creation, and carry
    // the record with them, so binding the card to another record needs no reconnecting.
    m_grid = new ListGrid(
        [this, &cache]() -> QWidget * {
            auto *card = new CompendiumCard(cache);
            connect(card, &CompendiumCard::previewRequested, this, &CompendiumScreen::openPreview);
            connect(card, &CompendiumCard::sourcePreviewRequested, this, &CompendiumScreen::openSourcePreview);
            connect(card, &CompendiumCard::promptDetailsRequested, this, [this](const QJsonObject &record) {
                dropSearchFocus();
                // The returned task is dropped on purpose: a QCoro task starts at once and runs on
                // without being awaited.
                showPromptDetails(this, recordText(record, "prompt"));
            });
            connect(card, &CompendiumCard::copyPromptRequested, this, [this](const QJsonObject &record) {
                copyPromptText(this, recordText(record, "prompt"));
            });
            connect(card, &CompendiumCard::deleteRequested, this, &CompendiumScreen::confirmDelete);
            connect(card, &CompendiumCard::publishRequested, this, [this](const QJsonObject &record) {
                dropSearchFocus();
                m_controller->togglePublish(record);
            });
            connect(card, &CompendiumCard::shareRequested, this, [this](const QJsonObject &record) {
                dropSearchFocus();
                m_controller->shareItem(record);
            });
            connect(card, &CompendiumCard::retryRequested, this, [this](const QJsonObject &record) {
                dropSearchFocus();
                m_controller->retryFailedGenerate(record);
            });
            return card;
        },
        [this](QWidget *card, const QModelIndex &index) { bindCard(card, index); },
        [this](const QModelIndex &index, int) {
            // Has to use the same imageHeight() as bindCard; otherwise the height reserved for a
            // card would not fit the picture it shows.
            return m_measure->heightFor(index.data(RecordListModel::recordRole).toJsonObject(), imageHeight());
        });
    // The limit itself belongs to the wide side: 1000 px gives two columns, 999 px gives one.
    m_grid->setColumnsForWidth([](int width) { return width >= twoColumnWidth ? 2 : 1; });
    m_grid->setSpacing(columnSpacing, 16);
    m_grid->setContentMargins({kSideMargin, 8, kSideMargin, 24});
    m_grid->setMaximumContentWidth(maximumContentWidth);
    m_grid->setHeader(buildHeader());
    m_grid->setFooter(buildFooter());
    m_grid->setModel(m_controller->model());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildAppBar());
    column->addWidget(m_grid, 1);

    connect(m_controller, &CompendiumController::changed, this, &CompendiumScreen::applyState);
    // The body state depends on whether there are items to show, so a reset of the model's rows
    // refreshes it as well.
    connect(m_controller->model(), &QAbstractItemModel::modelReset, this, &CompendiumScreen::applyState);
    connect(m_controller, &CompendiumController::centerNotice, this,
            [this](const QString &message) { showCenterNotice(this, message); });
    connect(m_controller, &CompendiumController::failureNotice, this,
            [this](const QString &message) { showBottomNotice(this, message); });
    connect(m_controller, &CompendiumController::scrollToTopRequested, m_grid, &ListGrid::scrollToTop);
    connect(&context.themes, &ThemeController::themeChanged, this, &CompendiumScreen::applyBrand);

    auto *reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works wherever the focus is in the window, so the handler itself checks that this screen
    // is visible and not covered by another page.
    reload->setContext(Qt::WindowShortcut);
    connect(reload, &QShortcut::activated, this, [this] {
        if (isVisible() && isOnTopmostPage(this))
            m_controller->refresh();
    });
    // Both values are ignored; the change of the counter is the message.
    reloadCounter.observe(this, [this](int, int) { m_controller->refresh(); });

    // applyBrand already runs applyState, but before the controller has started. The second
    // applyState shows whatever start() has changed.
    applyBrand();
    m_controller->start();
    applyState();
}

CompendiumScreen::~CompendiumScreen() = default;

// The title's text and the buttons' icons are not set here. applyBrand and applyState fill them
// in, so a theme change can redo them by the same path.
QWidget *CompendiumScreen::buildAppBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("compendiumAppBar"));
    m_title = new TextBlock(TextRole::titleLarge);
    m_title->setObjectName(QStringLiteral("compendiumTitle"));
    m_title->setMaximumLines(1);
    m_sweepButton = appBarButton(QStringLiteral("批量删除失败记录"), QStringLiteral("compendiumDeleteFailed"));
    m_sweepRing = ringOver(m_sweepButton);
    connect(m_sweepButton, &QToolButton::clicked, this, &CompendiumScreen::confirmDeleteFailed);
    m_refreshButton = appBarButton(QStringLiteral("刷新"), QStringLiteral("compendiumRefresh"));
    m_refreshRing = ringOver(m_refreshButton);
    connect(m_refreshButton, &QToolButton::clicked, this, [this] {
        dropSearchFocus();
        m_controller->refresh();
    });
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(kSideMargin + 4, 10, kSideMargin - 4, 4);
    row->setSpacing(4);
    row->addWidget(m_title, 1, Qt::AlignVCenter);
    row->addWidget(m_sweepButton);
    row->addWidget(m_refreshButton);
    return bar;
}

// Besides the search field and the chips, the header holds the body card and the progress ring, so
// a grid without cards still has something to show under the filters.
QWidget *CompendiumScreen::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("compendiumHeader"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Search field: typing searches after a pause, Enter and the clear button at once.
    auto *label = new QLabel(QStringLiteral("搜索图片"));
    label->setObjectName(QStringLiteral("compendiumSearchLabel"));
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, TextRole::bodySmall);
    m_searchEdit = new QLineEdit;
    m_searchEdit->setObjectName(QStringLiteral("compendiumSearch"));
    m_searchEdit->setPlaceholderText(QStringLiteral("提示词、尺寸、状态、时间"));
    m_searchEdit->setAccessibleName(QStringLiteral("搜索图片"));
    m_searchAction = m_searchEdit->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_clearAction = m_searchEdit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clearAction->setToolTip(QStringLiteral("清空"));
    m_clearAction->setText(QStringLiteral("清空"));
    // applyState shows the action once the controller's query is not empty.
    m_clearAction->setVisible(false);
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_controller->setSearchText(text);
    });
    connect(m_searchEdit, &QLineEdit::returnPressed, this,
            [this] { m_controller->submitSearch(m_searchEdit->text()); });
    connect(m_clearAction, &QAction::triggered, this, [this] {
        // Clearing the field emits textChanged, which would send the empty text through
        // setSearchText as well. With the signal blocked, submitSearch is the one request made.
        const QSignalBlocker block(m_searchEdit);
        m_searchEdit->clear();
        m_controller->submitSearch(QString());
    });
    column->addWidget(label);
    column->addWidget(m_searchEdit);

    // Filter chips: the status group, then the action group (side by side, or stacked when narrow).
    const auto group = [this](QButtonGroup *&buttons, const QList<QPair<QPushButton *, std::optional<QString>>> &chips,
                              const std::function<void(std::optional<QString>)> &apply) {
        // `buttons` refers to the member passed in, so this assignment sets m_statusChips or
        // m_actionChips. The group is owned by the screen.
        buttons = new QButtonGroup(this);
        buttons->setExclusive(true);
        auto *row = new QHBoxLayout;
        row->setSpacing(8);
        for (const auto &[button, value] : chips) {
            buttons->addButton(button);
            row->addWidget(button);
            // Uses `clicked` and not `toggled`, so that setChecked() in code, as in the filter
            // reset in applyState, moves the mark without applying a filter. `apply` is captured
            // by copy because the parameter refers to a temporary that is gone when the click
            // comes.
            connect(button, &QPushButton::clicked, this, [this, value, apply] {
                dropSearchFocus();
                apply(value);
            });
        }
        // The first chip stands for "no filter" (std::nullopt) and starts out checked. The reset
        // in applyState relies on this position, so a new chip must not be put before it.
        chips.first().first->setChecked(true);
        return row;
    };
    // These two labels are brand wording, so the chips are kept as members for applyBrand to name.
    // The filter values stay "generate" and "edit" whatever the labels say.
    m_materializeChip = chip(QString(), QStringLiteral("compendiumChipGenerate"));
    m_recallChip = chip(QString(), QStringLiteral("compendiumChipEdit"));
    m_chipRows = new QBoxLayout(QBoxLayout::LeftToRight);
    m_chipRows->setSpacing(16);
    m_chipRows->addLayout(group(m_statusChips,
                                {{chip(QStringLiteral("全部状态"), QStringLiteral("compendiumChipAllStatus")), std::nullopt},
                                 {chip(QStringLiteral("成功"), QStringLiteral("compendiumChipSuccess")),
                                  QStringLiteral("success")},
                                 {chip(QStringLiteral("失败"), QStringLiteral("compendiumChipFailed")),
                                  QStringLiteral("failed")}},
                                [this](std::optional<QString> value) { m_controller->setStatusFilter(value); }));
    m_chipRows->addLayout(group(m_actionChips,
                                {{chip(QStringLiteral("全部操作"), QStringLiteral("compendiumChipAllActions")), std::nullopt},
                                 {m_materializeChip, QStringLiteral("generate")},
                                 {m_recallChip, QStringLiteral("edit")}},
                                [this](std::optional<QString> value) { m_controller->setActionFilter(value); }));
    m_chipRows->addStretch(1);
    column->addLayout(m_chipRows);

    // The body when there are no cards to show: a state card or a progress ring.
    m_bodyCard = new FrontendStateCard(QString(), QString(), IconKind::info);
    m_bodyCard->setObjectName(QStringLiteral("compendiumBodyState"));
    m_bodyCard->hide();
    column->addWidget(m_bodyCard);
    m_bodyRing = new ProgressRing(36, 3);
    m_bodyRing->setObjectName(QStringLiteral("compendiumBodyRing"));
    m_bodyRing->hide();
    column->addWidget(m_bodyRing, 0, Qt::AlignHCenter);
    return header;
}

// Holds the card for a failed refresh and the paging row. The numbers in the labels and the
// enabled states come from applyState.
QWidget *CompendiumScreen::buildFooter()
{
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("compendiumFooter"));
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    m_refreshFailedCard = new FrontendStateCard(QStringLiteral("刷新记录失败"), QString(), IconKind::error);
    m_refreshFailedCard->setObjectName(QStringLiteral("compendiumRefreshFailed"));
    m_refreshFailedCard->setError(true);
    m_refreshFailedCard->setAction([this] { m_controller->refresh(); });
    m_refreshFailedCard->hide();
    column->addWidget(m_refreshFailedCard);

    m_previousButton = new QPushButton(QStringLiteral("上一页"));
    m_previousButton->setObjectName(QStringLiteral("compendiumPrevious"));
    m_nextButton = new QPushButton(QStringLiteral("下一页"));
    m_nextButton->setObjectName(QStringLiteral("compendiumNext"));
    for (QPushButton *button : {m_previousButton, m_nextButton}) {
        setButtonKind(button, ButtonKind::outlined);
        button->setAutoDefault(true);
    }
    connect(m_previousButton, &QPushButton::clicked, this, [this] {
        dropSearchFocus();
        // No bounds are checked here: applyState leaves this button enabled only when page() is
        // above 1 and nothing is loading. The next button relies on hasMore() in the same way.
        m_controller->goToPage(m_controller->page() - 1);
    });
    connect(m_nextButton, &QPushButton::clicked, this, [this] {
        dropSearchFocus();
        m_controller->goToPage(m_controller->page() + 1);
    });
    m_pageLabel = new QLabel;
    m_pageLabel->setObjectName(QStringLiteral("compendiumPageLabel"));
    m_totalLabel = new QLabel;
    m_totalLabel->setObjectName(QStringLiteral("compendiumTotalLabel"));
    for (QLabel *label : {m_pageLabel, m_totalLabel}) {
        label->setTextFormat(Qt::PlainText);
        setTextStyle(label, TextRole::bodyMedium);
    }
    m_pageSizeButton = new QPushButton;
    m_pageSizeButton->setObjectName(QStringLiteral("compendiumPageSize"));
    m_pageSizeButton->setToolTip(plainToolTip(QStringLiteral("调整每页数量")));
    setButtonKind(m_pageSizeButton, ButtonKind::text);
    auto *menu = new QMenu(m_pageSizeButton);
    // The menu is built once from the controller's list of sizes. `size` is captured by value, so
    // each entry keeps its own number after the loop.
    for (const int size : CompendiumController::pageSizes) {
        menu->addAction(QStringLiteral("%1张").arg(size), this, [this, size] {
            dropSearchFocus();
            m_controller->setPageSize(size);
        });
    }
    m_pageSizeButton->setMenu(menu);

    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    row->addStretch(1);
    row->addWidget(m_previousButton);
    row->addWidget(m_pageLabel);
    row->addWidget(m_totalLabel);
    row->addWidget(m_nextButton);
    row->addWidget(m_pageSizeButton);
    row->addStretch(1);
    column->addLayout(row);
    return footer;
}

// Measured on the top-level window, not on this screen. While the screen has no parent, window()
// is the screen itself, so the result can change when it is placed in a window.
int CompendiumScreen::imageHeight() const
{
    return CompendiumCard::imageHeightFor(window()->width());
}

// Reads the record, its busy flags, the brand and the PNG preference anew at each call. The busy
// flags are looked up by the record's key, so they stay with the record when its row or card
// changes.
void CompendiumScreen::bindCard(QWidget *card, const QModelIndex &index)
{
    const QJsonObject record = index.data(RecordListModel::recordRole).toJsonObject();
    const QString key = index.data(RecordListModel::keyRole).toString();
    // The flags are passed by position: deleting, publishing, sharing, retrying. A change of order
    // in CompendiumCardBusy has to be repeated here.
    const CompendiumCardBusy busy{m_controller->isDeleting(key), m_controller->isPublishing(key),
                                  m_controller->isSharing(key), m_controller->isRetrying(key)};
    // The cast holds because the grid's factory creates nothing but CompendiumCard objects.
    static_cast<CompendiumCard *>(card)->bind(record, busy, m_context.themes.theme().brand(), imageHeight(),
                                              writesPngPromptMetadata(m_context.store.sharedPrefs()));
}

// Derives the widgets' state from the controller without looking at what they showed before, so it
// can be called repeatedly and in any state once the widgets are built. It does not change the
// controller.
void CompendiumScreen::applyState()
{
    const CompendiumController &c = *m_controller;
    const bool loading = c.loading();
    m_refreshButton->setEnabled(!loading);
    // The ring is drawn over the button, so the icon is taken away while the ring turns.
    m_refreshButton->setIcon(loading ? QIcon() : makeActionIcon(ActionIcon::refresh, activeTheme().scheme().onSurface, 22));
    m_refreshRing->setVisible(loading);
    // The button stays while a sweep is running even if the count of failed records has already
    // fallen to zero; otherwise its ring would vanish midway.
    m_sweepButton->setVisible(c.visibleFailedCount() > 0 || c.deletingFailed());
    m_sweepButton->setEnabled(!c.deletingFailed());
    m_sweepButton->setIcon(c.deletingFailed() ? QIcon()
                                              : makeActionIcon(ActionIcon::sweep, activeTheme().scheme().onSurface, 22));
    m_sweepRing->setVisible(c.deletingFailed());
    m_clearAction->setVisible(!c.query().isEmpty());

    // The body: the first case that holds.
    const bool noRecords = c.items().isEmpty();
    // Tells "nothing matches" from "nothing there". With 20 items loaded and a search that hides
    // them, noRecords is false and noneVisible is true, so the card offers to clear the filters.
    const bool noneVisible = c.visibleItems().isEmpty();
    // The ring and the body card exclude each other. While an error is still set, the error card
    // is shown even during a new load.
    m_bodyRing->setVisible(noRecords && loading && !c.error());
    bool card = true;
    // One card serves three cases, so each branch that shows it sets the title, message, icon,
    // error flag and action, the empty ones included. A branch that left one out would show the
    // value of the previous state.
    if (noRecords && c.error()) {
        m_bodyCard->setTitle(*c.error());
        m_bodyCard->setMessage(QString());
        m_bodyCard->setIcon(IconKind::error);
        m_bodyCard->setError(true);
        m_bodyCard->setAction([this] { m_controller->refresh(); }, QStringLiteral("重试"));
    } else if (noRecords && loading) {
        card = false;
    } else if (noRecords) {
        m_bodyCard->setTitle(m_context.themes.theme().brand().compendiumEmpty);
        m_bodyCard->setMessage(QStringLiteral("生图和改图的结果会保存在这里。成功图片可以保存、分享或发布到画廊。"));
        m_bodyCard->setIcon(IconKind::info);
        m_bodyCard->setError(false);
        m_bodyCard->clearAction();
    } else if (noneVisible) {
        m_bodyCard->setTitle(QStringLiteral("没有匹配的图片记录"));
        m_bodyCard->setMessage(QStringLiteral("试试其他关键词，或清除筛选。"));
        m_bodyCard->setIcon(IconKind::info);
        m_bodyCard->setError(false);
        m_bodyCard->setAction(
            [this] {
                // The blocked signal and the chips' setChecked(), which emits no `clicked`, keep
                // these steps from reaching the controller one by one. resetFiltersAndReload then
                // makes the change in a single call.
                const QSignalBlocker block(m_searchEdit);
                m_searchEdit->clear();
                m_statusChips->buttons().first()->setChecked(true);
                m_actionChips->buttons().first()->setChecked(true);
                m_controller->resetFiltersAndReload();
            },
            QStringLiteral("清除筛选"));
    } else {
        card = false;
    }
    m_bodyCard->setVisible(card);

    // With records loaded, the error goes to the footer card and the records stay on screen. With
    // none, the body card shows it, so the same error does not appear twice.
    const bool compactError = c.error() && !noRecords;
    m_refreshFailedCard->setVisible(compactError);
    if (compactError)
        m_refreshFailedCard->setMessage(*c.error());
    // Disabled during a load, so the card cannot start a second refresh on top of it.
    if (QPushButton *retry = m_refreshFailedCard->actionButton())
        retry->setEnabled(!loading);

    // Paging is locked during a load: the click handlers compute the target from page(), and a
    // second quick click would ask for another page before the first has arrived.
    m_previousButton->setEnabled(!loading && c.page() > 1);
    m_nextButton->setEnabled(!loading && c.hasMore());
    // An empty list is shown as page 0 of 0 whatever page() returns; page 2 of 5 gives "第2/5页".
    m_pageLabel->setText(c.total() == 0 ? QStringLiteral("第0/0页")
                                        : QStringLiteral("第%1/%2页").arg(c.page()).arg(c.totalPages()));
    m_totalLabel->setText(QStringLiteral("共%1张").arg(c.total()));
    m_pageSizeButton->setText(QStringLiteral("每页%1张").arg(c.pageSize()));
    m_pageSizeButton->setEnabled(!loading);
}

// Redoes what depends on the theme: brand wording, icons drawn in scheme colours and the chips'
// style sheet. The app bar icons and the text for an empty history are left to applyState, and the
// cards receive the new brand through the rebind at the end.
void CompendiumScreen::applyBrand()
{
    const AppBrand &brand = m_context.themes.theme().brand();
    m_title->setText(brand.compendiumTitle);
    m_materializeChip->setText(brand.materializeVerb);
    m_recallChip->setText(brand.recallVerb);
    const ColorScheme &scheme = activeTheme().scheme();
    m_searchAction->setIcon(makeActionIcon(ActionIcon::search, scheme.onSurfaceVariant, 18));
    m_clearAction->setIcon(makeActionIcon(ActionIcon::clear, scheme.onSurfaceVariant, 18));
    // %4 is used for both fill and border, so a checked chip has no visible outline. The five
    // values go into one arg() call, which replaces the markers in a single pass.
    const QString chipSheet =
        QStringLiteral("QPushButton { background-color: %1; color: %2; border: 1px solid %3; border-radius: 15px; "
                       "padding: 4px 14px; min-height: 0px; } "
                       "QPushButton:checked { background-color: %4; color: %5; border-color: %4; }")
            .arg(styleColor(withOpacity(scheme.surface, 0.85)), styleColor(scheme.onSurface),
                 styleColor(withOpacity(scheme.onSurface, 0.18)), styleColor(scheme.primary),
                 styleColor(scheme.onPrimary));
    for (QButtonGroup *group : {m_statusChips, m_actionChips}) {
        for (QAbstractButton *button : group->buttons())
            button->setStyleSheet(chipSheet);
    }
    applyState();
    m_grid->rebindAll();
}

void CompendiumScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A change event can arrive while the constructor is still running and the grid does not exist
    // yet, hence the null check.
    if (event->type() == QEvent::PaletteChange && m_grid)
        m_grid->rebindAll();
}

void CompendiumScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // At 560 px the two chip groups stand side by side, at 559 px they are stacked.
    m_chipRows->setDirection(width() >= 560 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The pictures' height follows the window's width.
    if (const int height = imageHeight(); height != m_boundImageHeight) {
        // Remembered so that resizing without an effect on the picture height does not rebind the
        // cards. It starts at 0, so the first non-zero height triggers a rebind.
        m_boundImageHeight = height;
        m_grid->rebindAll();
    }
}

// Called ahead of actions such as paging or opening a dialog, so that the search field does not
// keep the keyboard. Focus held by another widget is left alone.
void CompendiumScreen::dropSearchFocus()
{
    if (m_searchEdit->hasFocus())
        m_searchEdit->clearFocus();
}

void CompendiumScreen::confirmDelete(const QJsonObject &record)
{
    dropSearchFocus();
    // The callback runs when the dialog's task finishes, and is skipped if the screen has been
    // destroyed by then. The record is captured by copy, since the reference may not outlive the
    // signal that delivered it.
    QCoro::connect(showConfirmationDialog(this, {QStringLiteral("删除图片记录"),
                                                 QStringLiteral("将删除这条图片记录并清理对应缓存。删除后无法撤销。"),
                                                 QStringLiteral("删除"), QStringLiteral("取消"), true}),
                   this, [this, record](bool confirmed) {
                       if (confirmed)
                           m_controller->deleteItem(record);
                   });
}

void CompendiumScreen::confirmDeleteFailed()
{
    // A second guard beside the disabled button: no new dialog is opened while a sweep is running.
    if (m_controller->deletingFailed())
        return;
    dropSearchFocus();
    // The count serves the dialog's text alone; it is not handed to deleteFailedItems, which is
    // called after the user has agreed.
    const int count = m_controller->visibleFailedCount();
    QCoro::connect(showConfirmationDialog(this, {QStringLiteral("批量清理失败记录"),
                                                 QStringLiteral("将移除当前可见的 %1 条失败记录，并清理对应缓存。").arg(count),
                                                 QStringLiteral("批量删除"), QStringLiteral("取消"), true}),
                   this, [this](bool confirmed) {
                       if (confirmed)
                           m_controller->deleteFailedItems();
                   });
}

// Lets the user leaf through the visible records, starting at the chosen one. Records without a
// url are left out, so positions differ from those of the cards: with A (url), B (no url) and C
// (url), choosing C gives start 1, not 2.
void CompendiumScreen::openPreview(const QJsonObject &record)
{
    dropSearchFocus();
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    const AppBrand &brand = m_context.themes.theme().brand();
    const bool pngText = writesPngPromptMetadata(m_context.store.sharedPrefs());
    QList<PreviewImageEntry> entries;
    // Stays 0 if the chosen record is no longer visible or has no url; the preview then opens at
    // its first entry.
    int start = 0;
    const QString key = _historyKey(record);
    for (const QJsonObject &shown : m_controller->visibleItems()) {
        const QString url = recordText(shown, "url");
        if (url.isEmpty())
            continue;
        // Compared before the append, when size() is still the index this entry is about to get.
        if (_historyKey(shown) == key)
            start = static_cast<int>(entries.size());
        PreviewImageEntry entry;
        entry.url = url;
        entry.prompt = recordText(shown, "prompt");
        // An action other than "edit", a missing one included, gets the materialize wording.
        entry.displayName = recordText(shown, "action") == QLatin1String("edit") ? brand.recallVerb : brand.materializeVerb;
        if (pngText)
            entry.pngText = historyPngText(shown);
        entries.append(entry);
    }
    // Without entries `start` would point into an empty list, so no page is pushed.
    if (!entries.isEmpty())
        stack->push(new ImagePreviewScreen(m_context.store.imageCache(), entries, start, true));
}

// Shows the record's source image alone, so the list has one entry and starts at 0. The prompt
// goes along, but no pngText is attached, unlike in openPreview.
void CompendiumScreen::openSourcePreview(const QJsonObject &record)
{
    dropSearchFocus();
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    PreviewImageEntry entry;
    entry.url = recordText(record, "source_image_url");
    entry.displayName = QStringLiteral("原图");
    entry.prompt = recordText(record, "prompt");
    stack->push(new ImagePreviewScreen(m_context.store.imageCache(), {entry}, 0, false));
}

} // namespace kavrel
