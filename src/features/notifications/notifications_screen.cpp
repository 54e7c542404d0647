/*
 * Builds the inbox page: a title bar with two buttons, the filter chips, and a stack that shows a
 * spinner, a message card or the list. Clicks and keys go to the controller, whose changed() leads
 * to applyState(), which sets the widgets from the controller's state. The controller has to exist
 * before the filters are built, as their chips connect to it, and the signals are connected before
 * the first reload() because that emits changed() before it returns. A notification's target opens
 * as a page above this one, and untilClosed() lets the controller wait for its end.
 */
#include "notifications_screen.h"

#include "action_icons.h"
#include "api_error.h"
#include "app_bar_button.h"
#include "app_context.h"
#include "app_theme.h"
#include "app_title_bar.h"
#include "avatar_pixmaps.h"
#include "bottom_notice.h"
#include "center_notice.h"
#include "choice_chip.h"
#include "feedback_screen.h"
#include "frontend_state_card.h"
#include "gallery_detail_screen.h"
#include "notification_card_delegate.h"
#include "notifications_controller.h"
#include "page_stack.h"
#include "progress_ring.h"
#include "providers.h"
#include "record_list_model.h"
#include "theme_controller.h"
#include "widget_environment.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroSignal>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

constexpr int kFilterWidth = NotificationCardDelegate::maximumCardWidth;

// Tells the coroutine waiting for a page that the page is gone. It outlives the page, whose own
// signals cannot be awaited across its destruction (they are delivered queued, to the page).
class _PageWatch final : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void closed();
};

// Ends when `page` is gone (closed and deleted by its stack); at once when it never came.
QCoro::Task<void> untilClosed(QPointer<QWidget> page)
{
    if (!page)
        co_return;
    // Owned by the coroutine's frame, so it lives until the wait is over. It is connected before
    // the wait begins, and passes the page's destroyed() on as its own signal.
    const auto watch = std::make_unique<_PageWatch>();
    QObject::connect(page, &QObject::destroyed, watch.get(), &_PageWatch::closed);
    co_await qCoro(watch.get(), &_PageWatch::closed);
}

QHBoxLayout *chipRow(QWidget *holder)
{
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    return row;
}

} // namespace

NotificationsScreen::NotificationsScreen(AppContext &context, QWidget *parent)
    : QWidget(parent), m_context(context),
      m_avatars(new AvatarPixmaps(context.store.imageCache(), NotificationCardDelegate::avatarSide, this)),
      m_model(new RecordListModel([](const QJsonObject &n) { return notificationId(n); }, u"title"_s, this)),
      m_refresh(appBarButton(u"刷新"_s, u"notificationsRefresh"_s)),
      m_markAll(appBarButton(u"全部已读"_s, u"notificationsMarkAll"_s)), m_body(new QStackedWidget),
      m_spinner(new ProgressRing(32, 3)), m_stateCard(new FrontendStateCard(QString(), QString(), IconKind::info)),
      m_list(new QListView)
{
    setObjectName(u"notificationsScreen"_s);
    // Each target pushes its screen over the inbox, and the inbox goes on once it is closed.
    const auto push = [this](QWidget *page) -> QPointer<QWidget> {
        PageStack *pages = PageStack::of(this);
        // Without a stack nobody would take the page, so it is deleted here. The null pointer
        // makes untilClosed() end at once, and the controller goes on to its reload.
        if (!pages) {
            delete page;
            return nullptr;
        }
        pages->push(page);
        return page;
    };
    NotificationsController::Targets targets;
    targets.showGalleryPost = [this, push](QJsonObject post) {
        return untilClosed(push(new GalleryDetailScreen(m_context, std::move(post))));
    };
    targets.showFeedback = [this, push] { return untilClosed(push(new FeedbackScreen(m_context))); };
    m_controller = new NotificationsController(context.store, std::move(targets), this);

    auto *bar = new AppTitleBar(u"通知"_s);
    connect(bar, &AppTitleBar::backRequested, this, &NotificationsScreen::leave);
    connect(m_refresh, &QToolButton::clicked, m_controller, &NotificationsController::reload);
    connect(m_markAll, &QToolButton::clicked, m_controller, &NotificationsController::markAllRead);
    auto *barRow = new QHBoxLayout;
    barRow->setContentsMargins(0, 0, 12, 0);
    barRow->setSpacing(4);
    barRow->addWidget(bar, 1);
    barRow->addWidget(m_refresh);
    barRow->addWidget(m_markAll);

    m_list->setObjectName(u"notificationList"_s);
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate; this one is freed with the list because its
    // constructor makes the list its parent.
    m_list->setItemDelegate(new NotificationCardDelegate(*m_avatars, m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    // Rows are measured a batch per turn of the event loop, so that a long list never holds it up.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(16);
    // Without selection the list still has a current row, which the arrow keys move and
    // eventFilter() opens.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // The pointer has to be followed without a pressed button, so that the delegate learns which
    // row to paint with its hover shade.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_list->verticalScrollBar()->setSingleStep(24);
    m_list->installEventFilter(this);
    connect(m_list, &QListView::clicked, this, &NotificationsScreen::openRow);

    m_spinner->setObjectName(u"notificationsSpinner"_s);
    auto *spinnerPage = new QWidget;
    auto *spinnerColumn = new QVBoxLayout(spinnerPage);
    spinnerColumn->addStretch(1);
    spinnerColumn->addWidget(m_spinner, 0, Qt::AlignHCenter);
    spinnerColumn->addStretch(2);
    m_stateCard->setObjectName(u"notificationsState"_s);
    auto *cardPage = new QWidget;
    auto *cardColumn = new QVBoxLayout(cardPage);
    cardColumn->setContentsMargins(16, 8, 16, 16);
    // As wide as the cards (at most), centred.
    auto *cardRow = new QHBoxLayout;
    // Stretches of 1, 100 and 1 give the card nearly the whole width until it reaches its maximum
    // of 760; what is left then goes to both sides.
    cardRow->addStretch(1);
    cardRow->addWidget(m_stateCard, 100);
    cardRow->addStretch(1);
    cardColumn->addLayout(cardRow);
    cardColumn->addStretch(1);
    m_stateCard->setMaximumWidth(kFilterWidth);
    // The order is relied on: applyState() shows the spinner as index 0 and the card as index 1.
    m_body->addWidget(spinnerPage);
    m_body->addWidget(cardPage);
    m_body->addWidget(m_list);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(barRow);
    column->addWidget(buildFilters());
    column->addWidget(m_body, 1);

    // F5 stands in for pulling the list down (Escape goes back through the title bar).
    auto *reloadKey = new QShortcut(QKeySequence(Qt::Key_F5), this);
    reloadKey->setContext(Qt::WindowShortcut);
    // The shortcut covers the whole window and could fire while a page opened from here lies on
    // top; the test keeps the covered inbox from reloading.
    connect(reloadKey, &QShortcut::activated, this, [this] {
        if (isVisible() && isOnTopmostPage(this))
            m_controller->reload();
    });

    connect(m_controller, &NotificationsController::changed, this, &NotificationsScreen::applyState);
    connect(m_controller, &NotificationsController::centerNotice, this,
            [this](const QString &message) { showCenterNotice(this, message); });
    connect(m_controller, &NotificationsController::failureNotice, this,
            [this](const QString &message) { showBottomNotice(this, message); });
    connect(&context.themes, &ThemeController::themeChanged, this, &NotificationsScreen::applyBrand);
    // Called once by hand, since the buttons get their icons only there.
    applyBrand();
    m_controller->reload();
}

QWidget *NotificationsScreen::buildFilters()
{
    auto *filters = new QWidget;
    // 760 plus the margins of 16 on either side makes 792, which leaves the chips the same width
    // as the widest card.
    filters->setMaximumWidth(kFilterWidth + 32);
    auto *column = new QVBoxLayout(filters);
    column->setContentsMargins(16, 4, 16, 8);
    column->setSpacing(8);

    // The category row scrolls sideways when its chips are wider than the window.
    auto *categories = new QWidget;
    categories->setAutoFillBackground(false);
    m_categoryLayout = chipRow(categories);
    // Chips are inserted before this stretch, which keeps them together on the left.
    m_categoryLayout->addStretch(1);
    m_categoryRow = new QScrollArea;
    m_categoryRow->setObjectName(u"notificationCategoryRow"_s);
    m_categoryRow->setFrameShape(QFrame::NoFrame);
    m_categoryRow->setWidgetResizable(true);
    m_categoryRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_categoryRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_categoryRow->viewport()->setAutoFillBackground(false);
    m_categoryRow->setWidget(categories);
    m_categoryRow->setFixedHeight(ChoiceChip::chipHeight + 12);
    m_categoryRow->setFocusPolicy(Qt::NoFocus);
    m_categoryRow->hide();
    m_categoryGroup = new QButtonGroup(this);
    // In an exclusive group a second click leaves the checked chip checked, which fits the
    // controller ignoring the choice already made.
    m_categoryGroup->setExclusive(true);
    column->addWidget(m_categoryRow);

    auto *readStates = new QWidget;
    auto *readRow = chipRow(readStates);
    auto *readGroup = new QButtonGroup(this);
    readGroup->setExclusive(true);
    const QList<QPair<QString, QString>> states{{u"all"_s, u"全部"_s}, {u"unread"_s, u"未读"_s}, {u"read"_s, u"已读"_s}};
    for (const auto &[key, label] : states) {
        auto *chip = new ChoiceChip(label);
        // The name carries the key: applyState() reads the end of it to find the chip to check.
        chip->setObjectName(u"notificationReadState_"_s + key);
        readGroup->addButton(chip);
        readRow->addWidget(chip);
        m_readStateChips.append(chip);
        // The key is copied into the handler because the list it comes from is gone once this
        // method returns.
        connect(chip, &QAbstractButton::clicked, m_controller,
                [controller = m_controller, key] { controller->selectReadState(key); });
    }
    readRow->addStretch(1);
    column->addWidget(readStates);

    auto *centred = new QWidget;
    auto *row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 0);
    // In a window wider than 792 the layout centres the filters, whose width is limited, inside
    // this wrapper.
    row->addWidget(filters);
    return centred;
}

void NotificationsScreen::applyCategories()
{
    const QList<NotificationCategory> &categories = m_controller->categories();
    QStringList keys;
    for (const NotificationCategory &category : categories)
        keys << category.key;
    QStringList shownKeys;
    for (const ChoiceChip *chip : std::as_const(m_categoryChips))
        shownKeys << chip->property("categoryKey").toString();
    // Chips are made again only when the keys or their order differ; otherwise they stay, with
    // their keyboard focus, and just the captions and checks change. While a request starts the
    // controller still has the old categories, so the changed() raised by a click does not delete
    // the chip being clicked.
    if (keys != shownKeys) {
        qDeleteAll(m_categoryChips);
        m_categoryChips.clear();
        for (const QString &key : std::as_const(keys)) {
            auto *chip = new ChoiceChip(QString());
            chip->setObjectName(u"notificationCategory_"_s + key);
            chip->setProperty("categoryKey", key);
            m_categoryGroup->addButton(chip);
            // The last item is the stretch: with three chips in place count() is 4, and the new
            // chip goes in at 3, right after them.
            m_categoryLayout->insertWidget(m_categoryLayout->count() - 1, chip);
            m_categoryChips.append(chip);
            connect(chip, &QAbstractButton::clicked, m_controller,
                    [controller = m_controller, key] { controller->selectCategory(key); });
        }
        // Chips made now would come after the read-state chips in the Tab order: put them before.
        QWidget *previous = m_categoryRow;
        for (ChoiceChip *chip : std::as_const(m_categoryChips)) {
            setTabOrder(previous, chip);
            previous = chip;
        }
        if (!m_readStateChips.isEmpty())
            setTabOrder(previous, m_readStateChips.first());
    }
    // The chips now match the categories in number and order, so one index serves both lists.
    for (qsizetype i = 0; i < categories.size(); ++i) {
        ChoiceChip *chip = m_categoryChips.at(i);
        chip->setText(notificationChipCaption(categories.at(i)));
        // Qt ignores unchecking the checked button of an exclusive group; the former chip lets go
        // when the loop checks the selected one.
        chip->setChecked(categories.at(i).key == m_controller->category());
    }
    m_categoryRow->setVisible(!categories.isEmpty());
}

void NotificationsScreen::applyState()
{
    const NotificationsController &c = *m_controller;
    const AsyncValue<QJsonObject> &inbox = c.inbox();
    // The button rests while a list request runs, but the chips stay enabled, since another filter
    // may replace the running request.
    m_refresh->setEnabled(!inbox.isLoading());
    m_markAll->setEnabled(!c.markingAll());
    applyCategories();
    // The underscore is part of the comparison: "notificationReadState_unread" ends with "read"
    // but not with "_read", so only one chip matches.
    for (ChoiceChip *chip : std::as_const(m_readStateChips))
        chip->setChecked(chip->objectName().endsWith(u'_' + c.readState()));

    // A reload of the list shown keeps it in view (and where it was scrolled to) until the answer
    // replaces it; a list of other filters, or none yet, waits behind the spinner.
    const QString filters = c.category() + u'|' + c.readState();
    if (inbox.isLoading()) {
        // With "all|unread" on show, F5 leaves the list in place, while a change to "all|read"
        // brings the spinner. After an error or an empty answer the card is in view, so the
        // spinner comes even for the same filters.
        if (m_body->currentWidget() != m_list || filters != m_list->property("shownFilters").toString())
            m_body->setCurrentIndex(0);
        return;
    }
    if (inbox.hasError()) {
        m_stateCard->setTitle(friendlyError(inbox.error, u"读取通知失败。"_s));
        m_stateCard->setIcon(IconKind::error);
        m_stateCard->setError(true);
        m_stateCard->setAction([this] { m_controller->reload(); }, u"重试"_s);
        m_body->setCurrentIndex(1);
        return;
    }
    m_model->setRecords(c.items());
    // Noted for the next reload, which keeps this list in view only while the filters are the
    // same.
    m_list->setProperty("shownFilters", filters);
    // The card is shared with the failure case, so its icon, its error look and its action are all
    // set back here.
    if (c.items().isEmpty()) {
        m_stateCard->setTitle(u"暂时没有通知"_s);
        m_stateCard->setIcon(IconKind::info);
        m_stateCard->setError(false);
        m_stateCard->clearAction();
        m_body->setCurrentIndex(1);
        return;
    }
    m_body->setCurrentWidget(m_list);
}

// The icons are made in the theme's colour, so a new theme needs new ones. The delegate asks for
// the active theme whenever it paints, so a repaint of the rows brings their new colours.
void NotificationsScreen::applyBrand()
{
    const ColorScheme &scheme = activeTheme().scheme();
    m_refresh->setIcon(makeActionIcon(ActionIcon::refresh, scheme.onSurface, 22));
    m_markAll->setIcon(makeActionIcon(ActionIcon::doneAll, scheme.onSurface, 22));
    m_list->viewport()->update();
}

void NotificationsScreen::openRow(const QModelIndex &index)
{
    // The index is invalid when a key is pressed while the list has no current row.
    if (index.isValid())
        m_controller->open(index.data(RecordListModel::recordRole).toJsonObject());
}

bool NotificationsScreen::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true keeps these keys from the list's own handling, even when there was no row to
    // open. Repeats from a held key reach the controller, which ignores a notification it is
    // already opening.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            openRow(m_list->currentIndex());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Pops only while the page that holds this screen is on top, since pop() would otherwise take off
// a page lying above it.
void NotificationsScreen::leave()
{
    // The page on the stack may be a frame around the screen (its background).
    if (PageStack *pages = PageStack::of(this); pages && pages->isTop(PageStack::pageOf(this)))
        pages->pop();
}

} // namespace kavrel

#include "notifications_screen.moc"
