/*
 * Shows the user's submissions as a card grid, with quick buttons, filters, progress bar and state
 * card in its header and the pager in its footer. Input goes to a FeedbackController; its changed
 * signal and the model's reset run applyState(), which works out what to show from the controller
 * alone. The search text is held by both the field and the controller, so code that clears one
 * must clear the other. openCompose() pushes the compose page, and openDetail() fetches a record
 * and shows it in a sheet.
 */
#include "feedback_screen.h"

#include "action_icons.h"
#include "app_bar_button.h"
#include "app_context.h"
#include "app_theme.h"
#include "app_title_bar.h"
#include "center_notice.h"
#include "choice_chip.h"
#include "feedback_card.h"
#include "feedback_compose_screen.h"
#include "feedback_controller.h"
#include "feedback_detail_sheet.h"
#include "feedback_icons.h"
#include "feedback_utils.h"
#include "frontend_section.h"
#include "frontend_state_card.h"
#include "list_grid.h"
#include "page_stack.h"
#include "pager_bar.h"
#include "providers.h"
#include "record_list_model.h"
#include "screen_page.h"
#include "theme_controller.h"
#include "widget_environment.h"
#include "wrap_layout.h"

#include <QAction>
#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>

namespace kavrel {

namespace {

constexpr int kSideMargin = 16;
constexpr int kQuickButtonsMinimumWidth = 320;
constexpr int kFloatingMargin = 24;

QPushButton *panelButton(const QString &text, const QString &objectName, ButtonKind kind)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    setButtonKind(button, kind);
    // Outside a dialog a focused QPushButton reacts to Enter only with this set; Space works
    // either way.
    button->setAutoDefault(true);
    return button;
}

ChoiceChip *filterChip(const QString &text, const QString &objectName)
{
    auto *chip = new ChoiceChip(text);
    chip->setObjectName(objectName);
    chip->setShowsCheckMark(false);
    return chip;
}

} // namespace

FeedbackScreen::FeedbackScreen(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context), m_controller(new FeedbackController(context.store, this))
{
    setObjectName(QStringLiteral("feedbackScreen"));
    auto *bar = new AppTitleBar(QStringLiteral("反馈与许愿"));
    connect(bar, &AppTitleBar::backRequested, this, [this] {
        if (PageStack *stack = PageStack::of(this); stack && stack->isTop(this))
            stack->pop();
    });
    m_refreshButton = appBarButton(QStringLiteral("刷新"), QStringLiteral("feedbackRefresh"));
    connect(m_refreshButton, &QToolButton::clicked, this, [this] {
        dropFocus();
        m_controller->reload();
    });
    bar->addAction(m_refreshButton);

    // The grid gets three functions: one creates a card, one fills it from a row, and one gives a
    // row's height for a width. The height comes from the record without a card, so
    // FeedbackCard::heightFor() has to match what bind() shows.
    m_grid = new ListGrid(
        [this]() -> QWidget * {
            auto *card = new FeedbackCard;
            // Connected where the card is created. In the bind function each new binding would add
            // another connection, and one click would open the detail several times.
            connect(card, &FeedbackCard::activated, this, &FeedbackScreen::openDetail);
            return card;
        },
        [](QWidget *card, const QModelIndex &index) {
            static_cast<FeedbackCard *>(card)->bind(index.data(RecordListModel::recordRole).toJsonObject());
        },
        [](const QModelIndex &index, int width) {
            return FeedbackCard::heightFor(index.data(RecordListModel::recordRole).toJsonObject(), width);
        });
    m_grid->setObjectName(QStringLiteral("feedbackGrid"));
    m_grid->setSpacing(12, 12);
    // The floating button lies over the grid, and the bottom margin lets the last row scroll clear
    // of it. With 24 px below the button, 88 leaves room for one up to 64 px high.
    m_grid->setContentMargins({kSideMargin, 12, kSideMargin, 88});
    m_grid->setMaximumContentWidth(maximumContentWidth);
    m_grid->setHeader(buildHeader());
    m_pager = new PagerBar(QStringLiteral("feedback"), PagerBar::Look::captions,
                           [](int page, int total) { return QStringLiteral("%1 / %2").arg(page).arg(total); });
    connect(m_pager, &PagerBar::previousRequested, this, [this] {
        dropFocus();
        m_controller->stepPage(-1);
    });
    connect(m_pager, &PagerBar::nextRequested, this, [this] {
        dropFocus();
        m_controller->stepPage(1);
    });
    m_grid->setFooter(m_pager);
    m_grid->setModel(m_controller->model());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(followingBackground(context.themes, m_grid), 1);

    m_floatingButton = panelButton(QStringLiteral("提交反馈"), QStringLiteral("feedbackFloatingCompose"),
                                   ButtonKind::raised);
    // Parented to the screen but in no layout, so it can lie over the grid; placeFloatingButton()
    // sets its position.
    m_floatingButton->setParent(this);
    connect(m_floatingButton, &QPushButton::clicked, this, [this] { openCompose(QStringLiteral("feedback")); });

    connect(m_controller, &FeedbackController::changed, this, &FeedbackScreen::applyState);
    // Whether the list is empty is read from the model's records, so a reset has to refresh the
    // state as well.
    connect(m_controller->model(), &QAbstractItemModel::modelReset, this, &FeedbackScreen::applyState);
    connect(m_controller, &FeedbackController::scrollToTopRequested, m_grid, &ListGrid::scrollToTop);
    connect(&context.themes, &ThemeController::themeChanged, this, &FeedbackScreen::applyBrand);

    // F5 stands in for pulling the list down.
    auto *reload = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // A window shortcut fires wherever the focus is in the window. The slot therefore tests that
    // this page is visible and topmost, or F5 on the compose page would reload the list beneath
    // it.
    reload->setContext(Qt::WindowShortcut);
    connect(reload, &QShortcut::activated, this, [this] {
        if (isVisible() && isOnTopmostPage(this))
            m_controller->reload();
    });

    // Needs the header, the pager and the floating button, as it sets icons on them and runs
    // applyState(). start() comes after the connections, so the screen receives the changed signal
    // that the first load emits at once.
    applyBrand();
    m_controller->start();
    applyState();
}

// Creates the widgets that applyState() and applyBrand() use without a null check, so it has to
// run before either of them.
QWidget *FeedbackScreen::buildHeader()
{
    // Quick submit: two buttons, side by side when there is room.
    auto *quick = new QWidget;
    m_quickRow = new QBoxLayout(QBoxLayout::LeftToRight, quick);
    m_quickRow->setContentsMargins(0, 0, 0, 0);
    m_quickRow->setSpacing(12);
    m_feedbackButton = panelButton(QStringLiteral("提交反馈"), QStringLiteral("feedbackQuickFeedback"), ButtonKind::raised);
    m_wishButton = panelButton(QStringLiteral("提交许愿"), QStringLiteral("feedbackQuickWish"), ButtonKind::outlined);
    connect(m_feedbackButton, &QPushButton::clicked, this, [this] { openCompose(QStringLiteral("feedback")); });
    connect(m_wishButton, &QPushButton::clicked, this, [this] { openCompose(QStringLiteral("wish")); });
    m_quickRow->addWidget(m_feedbackButton, 1);
    m_quickRow->addWidget(m_wishButton, 1);
    auto *quickSection = new FrontendSection(QStringLiteral("告诉管理员你遇到的问题或想要的能力"),
                                             makeFeedbackIcon(FeedbackIcon::forum, activeTheme().scheme().primary, 21), quick);
    quickSection->setObjectName(QStringLiteral("feedbackQuickPanel"));

    // Filters: the search field, then one wrapping row of chips.
    auto *filters = new QWidget;
    auto *filterColumn = new QVBoxLayout(filters);
    filterColumn->setContentsMargins(0, 0, 0, 0);
    filterColumn->setSpacing(10);
    auto *label = new QLabel(QStringLiteral("搜索"));
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, TextRole::bodySmall);
    m_searchEdit = new QLineEdit;
    m_searchEdit->setObjectName(QStringLiteral("feedbackSearch"));
    m_searchEdit->setPlaceholderText(QStringLiteral("标题或内容关键词"));
    m_searchEdit->setAccessibleName(QStringLiteral("搜索"));
    label->setBuddy(m_searchEdit);
    // Both actions start without an icon; applyBrand() paints them in the theme's colours.
    m_searchAction = m_searchEdit->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_clearAction = m_searchEdit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clearAction->setObjectName(QStringLiteral("feedbackSearchClear"));
    m_clearAction->setToolTip(QStringLiteral("清空"));
    m_clearAction->setText(QStringLiteral("清空"));
    m_clearAction->setVisible(false);
    // Typing stores the text and sends no request. A text of spaces only keeps the clear action
    // hidden, in line with filtered(), which trims too.
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_controller->setSearchText(text);
        m_clearAction->setVisible(!text.trimmed().isEmpty());
    });
    connect(m_searchEdit, &QLineEdit::returnPressed, m_controller, &FeedbackController::submitSearch);
    connect(m_clearAction, &QAction::triggered, this, [this] {
        // Without the block, clear() would send the empty text through setSearchText() and cause
        // an extra update before clearSearch() does the work. Since the textChanged slot is
        // skipped, the clear action is hidden by hand.
        const QSignalBlocker block(m_searchEdit);
        m_searchEdit->clear();
        m_clearAction->setVisible(false);
        m_controller->clearSearch();
    });
    filterColumn->addWidget(label);
    filterColumn->addWidget(m_searchEdit);

    auto *chips = new QWidget;
    auto *chipRow = new WrapLayout(chips, 8);
    m_firstChip = filterChip(QStringLiteral("全部记录"), QStringLiteral("feedbackChipAll"));
    connect(m_firstChip, &QAbstractButton::clicked, this, [this] {
        dropFocus();
        // With nothing filtered, a click on this chip sends no request.
        if (m_controller->filtered()) {
            const QSignalBlocker block(m_searchEdit);
            m_searchEdit->clear();
            m_clearAction->setVisible(false);
            m_controller->resetFilters();
        }
        // The click may have toggled the chip itself. When no load follows, no changed signal
        // comes to correct that, so the checked state is set again here.
        applyState();
    });
    chipRow->addWidget(m_firstChip);
    // These chips are in no button group: a click on the chosen one clears the filter, which an
    // exclusive group would prevent. The controller keeps one type and one status at most. Their
    // order matters, as applyState() matches chip i with entry i of the same list.
    for (const QString &type : feedbackTypes()) {
        ChoiceChip *chip = filterChip(feedbackTypeLabel(type), QStringLiteral("feedbackChipType_") + type);
        connect(chip, &QAbstractButton::clicked, this, [this, type] {
            dropFocus();
            m_controller->toggleType(type);
        });
        m_typeChips.append(chip);
        chipRow->addWidget(chip);
    }
    for (const QString &status : feedbackStatuses()) {
        ChoiceChip *chip = filterChip(feedbackStatusLabel(status), QStringLiteral("feedbackChipStatus_") + status);
        connect(chip, &QAbstractButton::clicked, this, [this, status] {
            dropFocus();
            m_controller->toggleStatus(status);
        });
        m_statusChips.append(chip);
        chipRow->addWidget(chip);
    }
    filterColumn->addWidget(chips);
    auto *filterSection = new FrontendSection(QStringLiteral("我的提交"), makeActionIcon(ActionIcon::search, activeTheme().scheme().primary, 21),
                                              filters);
    filterSection->setObjectName(QStringLiteral("feedbackFilters"));

    auto *header = new QWidget;
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(quickSection);
    column->addWidget(filterSection);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("feedbackProgress"));
    // An empty range makes the bar run without a value, as the length of a load is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->setAccessibleName(QStringLiteral("正在加载"));
    column->addWidget(m_progress);
    m_stateCard = new FrontendStateCard(QString(), QString(), IconKind::info);
    m_stateCard->setObjectName(QStringLiteral("feedbackState"));
    m_stateCard->hide();
    column->addWidget(m_stateCard);
    return header;
}

void FeedbackScreen::applyState()
{
    const FeedbackController &c = *m_controller;
    const bool loading = c.loading();
    const bool empty = c.items().isEmpty();
    m_progress->setVisible(loading);
    m_refreshButton->setEnabled(!loading);

    // Until the first answer there is only the progress bar, so the user is not told that nothing
    // exists before the gateway has replied.
    bool showCard = c.answered() && !loading;
    // Tested before the empty case, because a failed load clears the records too. The other way
    // round, a failure would read as "no submissions".
    if (showCard && c.error()) {
        m_stateCard->setTitle(QStringLiteral("读取失败"));
        m_stateCard->setMessage(*c.error());
        m_stateCard->setIcon(IconKind::error);
        m_stateCard->setError(true);
        m_stateCard->setAction([this] { m_controller->reload(); }, QStringLiteral("重试"));
    } else if (showCard && empty) {
        // With "wish" chosen and no rows the card speaks of no match; without a type, status or
        // search text it says that nothing has been submitted yet.
        m_stateCard->setTitle(c.filtered() ? QStringLiteral("没有匹配的提交记录") : QStringLiteral("还没有提交记录"));
        m_stateCard->setMessage(QString());
        m_stateCard->setIcon(makeActionIcon(ActionIcon::comment, activeTheme().scheme().primary, FrontendStateCard::iconSize));
        m_stateCard->setError(false);
        m_stateCard->setAction([this] { openCompose(QStringLiteral("feedback")); }, QStringLiteral("写一条反馈"));
    } else {
        showCard = false;
    }
    m_stateCard->setVisible(showCard);

    // The pager only under a page that held items.
    m_pager->setVisible(!empty && !c.error());
    // stepPage() changes the page before the answer arrives, so during that load the pager shows
    // the requested page above the total of the last answer.
    m_pager->setPage(c.page(), c.totalPages(), loading);

    const bool filtered = c.filtered();
    m_firstChip->setText(filtered ? QStringLiteral("重置筛选") : QStringLiteral("全部记录"));
    m_firstChip->setChecked(!filtered);
    for (int i = 0; i < m_typeChips.size(); ++i)
        m_typeChips[i]->setChecked(c.typeFilter() == feedbackTypes().at(i));
    for (int i = 0; i < m_statusChips.size(); ++i)
        m_statusChips[i]->setChecked(c.statusFilter() == feedbackStatuses().at(i));
}

// Icons are painted in a fixed colour and have to be made again for a new theme. applyState() does
// the same for the state card, and the cards are bound again to take on the new look.
void FeedbackScreen::applyBrand()
{
    const ColorScheme &scheme = activeTheme().scheme();
    m_refreshButton->setIcon(makeActionIcon(ActionIcon::refresh, scheme.onSurface, 22));
    m_searchAction->setIcon(makeActionIcon(ActionIcon::search, scheme.onSurfaceVariant, 18));
    m_clearAction->setIcon(makeActionIcon(ActionIcon::clear, scheme.onSurfaceVariant, 18));
    m_floatingButton->setIcon(makeFeedbackIcon(FeedbackIcon::send, scheme.onPrimary, 18));
    applyState();
    m_grid->rebindAll();
}

void FeedbackScreen::dropFocus()
{
    dropTextFocus(this);
}

void FeedbackScreen::openCompose(const QString &type)
{
    dropFocus();
    // Looked up before the compose page is created: outside a PageStack nothing would take
    // ownership of it.
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    auto *compose = new FeedbackComposeScreen(m_context, type);
    // Runs while the compose page is still closing. The filters are reset so that none of them can
    // hide the new record: from page 3 with "wish" chosen, the list goes to page 1 with no filter
    // and loads again.
    connect(compose, &FeedbackComposeScreen::submitted, this, [this] {
        {
            const QSignalBlocker block(m_searchEdit);
            m_searchEdit->clear();
            m_clearAction->setVisible(false);
        }
        m_controller->resetFilters();
        showCenterNotice(this, QStringLiteral("已提交，处理进度会在这里更新"));
    });
    stack->push(compose);
}

void FeedbackScreen::openDetail(const QJsonObject &record)
{
    dropFocus();
    // One detail at a time: a second click while the first is being fetched does nothing.
    if (m_openingDetail)
        return;
    // Held from the click until the sheet is closed, so each path out of the callback below has to
    // release it. It is set before detailOf() is called, as that returns without waiting for a
    // record that has no id.
    m_openingDetail = true;
    // With this as context, the callback is dropped if the screen is destroyed during the wait.
    QCoro::connect(m_controller->detailOf(record), this, [this](const std::optional<QJsonObject> &shown) {
        // No record means that the user changed meanwhile. The page test covers a page opened
        // during the request, which the sheet must not cover.
        if (!shown || !isOnTopmostPage(this)) {
            m_openingDetail = false;
            return;
        }
        QCoro::connect(showFeedbackDetail(this, *shown), this, [this] { m_openingDetail = false; });
    });
}

void FeedbackScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The threshold grows with the text size: 320 at scale 1 and 480 at 1.5. A row 400 wide thus
    // shows the buttons side by side at scale 1 and stacked at 1.5.
    const bool sideBySide = m_quickRow->parentWidget()->width() >= qRound(kQuickButtonsMinimumWidth * textScale(this));
    m_quickRow->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    placeFloatingButton();
}

// Measures from the bottom right corner, so it has to run on each resize. In a screen of 800 by
// 600, a button of 120 by 40 goes to x = 800 - 120 - 24 = 656 and y = 600 - 40 - 24 = 536.
void FeedbackScreen::placeFloatingButton()
{
    m_floatingButton->adjustSize();
    const QSize size = m_floatingButton->sizeHint();
    m_floatingButton->setGeometry(width() - size.width() - kFloatingMargin, height() - size.height() - kFloatingMargin,
                                  size.width(), size.height());
    // The button and the grid's container share this parent, so stacking order decides which of
    // them is on top.
    m_floatingButton->raise();
}

} // namespace kavrel
