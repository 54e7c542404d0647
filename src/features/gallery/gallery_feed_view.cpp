/*
 * Shows one gallery feed as a grid of cards, with search, filters and state cards above it and a
 * pager below. User input goes to GalleryFeedController; its changed signal comes back to
 * applyState, which redraws the widgets around the grid from the controller's current values. The
 * cards are filled separately, by bindCard from the rows of the controller's model. The header and
 * footer must be built before applyBrand and applyState run, because both use the widgets created
 * there. Previews and details open as new pages on the surrounding PageStack.
 */
#include "gallery_feed_view.h"

#include "action_icons.h"
#include "app_brand.h"
#include "app_context.h"
#include "app_theme.h"
#include "bottom_notice.h"
#include "center_notice.h"
#include "choice_chip.h"
#include "compact_dropdown_field.h"
#include "confirmation_dialog.h"
#include "frontend_section.h"
#include "frontend_state_card.h"
#include "gallery_card.h"
#include "gallery_detail_screen.h"
#include "gallery_posts.h"
#include "image_preview_screen.h"
#include "list_grid.h"
#include "page_stack.h"
#include "pager_bar.h"
#include "providers.h"
#include "theme_controller.h"
#include "value_parsers.h"
#include "widget_environment.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kavrel {

namespace {

constexpr int kSideMargin = 16;

// Trims the value, so a URL made only of spaces counts as empty in the preview methods below.
QString text(const QJsonObject &post, const char *key)
{
    return textOr(post.value(QLatin1String(key))).trimmed();
}

} // namespace

GalleryFeedView::GalleryFeedView(AppContext &context, const QString &view, QString emptyTitle,
                                 Observable<int> *reloadCounter, QWidget *parent)
    : QWidget(parent),
      m_context(context),
      m_controller(new GalleryFeedController(context.store, view, nullptr, this)),
      m_emptyTitle(std::move(emptyTitle))
{
    setObjectName(QStringLiteral("galleryFeed_") + view);
    ImageCacheService &cache = context.store.imageCache();
    m_grid = new ListGrid(
        [this, &cache]() -> QWidget * {
            // The connections are made once, when the card is created. Since the card's signals
            // carry the post, the handlers need not know which row the card shows at that moment.
            auto *card = new GalleryCard(cache);
            connect(card, &GalleryCard::previewRequested, this, &GalleryFeedView::openPreview);
            connect(card, &GalleryCard::sourcePreviewRequested, this, [this](const QJsonObject &post) {
                openSinglePreview(text(post, "source_image_url"), QStringLiteral("原图"), text(post, "prompt"));
            });
            connect(card, &GalleryCard::avatarPreviewRequested, this, [this](const QJsonObject &post) {
                // A blank name falls back to the plain title "头像" instead of leaving a possessive
                // without an owner.
                const QString name = text(post, "display_name");
                openSinglePreview(text(post, "author_avatar_url"),
                                  name.isEmpty() ? QStringLiteral("头像") : name + QStringLiteral(" 的头像"), {});
            });
            connect(card, &GalleryCard::likeRequested, this, [this](const QJsonObject &post) {
                m_controller->toggleReaction(post, false);
            });
            connect(card, &GalleryCard::favoriteRequested, this, [this](const QJsonObject &post) {
                m_controller->toggleReaction(post, true);
            });
            connect(card, &GalleryCard::detailsRequested, this, &GalleryFeedView::openDetails);
            connect(card, &GalleryCard::deleteRequested, this, &GalleryFeedView::confirmDelete);
            return card;
        },
        [this](QWidget *card, const QModelIndex &index) { bindCard(card, index); },
        [](const QModelIndex &index, int) {
            // The height comes from the record alone, without a card widget having to exist for
            // that row.
            return GalleryCard::heightFor(index.data(RecordListModel::recordRole).toJsonObject());
        });
    m_grid->setColumnsForWidth([](int width) {
        return width >= threeColumnWidth ? 3 : width >= twoColumnWidth ? 2 : 1;
    });
    m_grid->setSpacing(cardSpacing, cardSpacing);
    m_grid->setContentMargins({kSideMargin, 8, kSideMargin, 24});
    m_grid->setMaximumContentWidth(maximumContentWidth);
    m_grid->setHeader(buildHeader());
    m_grid->setFooter(buildFooter());
    m_grid->setModel(m_controller->model());

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_grid);

    connect(m_controller, &GalleryFeedController::changed, this, &GalleryFeedView::applyState);
    // A model reset can turn an empty page into a filled one or the reverse, and applyState picks
    // the state card by that.
    connect(m_controller->model(), &QAbstractItemModel::modelReset, this, &GalleryFeedView::applyState);
    connect(m_controller, &GalleryFeedController::centerNotice, this,
            [this](const QString &message) { showCenterNotice(this, message); });
    connect(m_controller, &GalleryFeedController::failureNotice, this,
            [this](const QString &message) { showBottomNotice(this, message); });
    connect(m_controller, &GalleryFeedController::scrollToTopRequested, this, [this] {
        dropSearchFocus();
        m_grid->scrollToTop();
    });
    connect(&context.themes, &ThemeController::themeChanged, this, &GalleryFeedView::applyBrand);
    // The counter is optional and its values are ignored; a change only means "load again". The
    // current page is kept, and the request is dropped if a load is already running.
    if (reloadCounter)
        reloadCounter->observe(this, [this](int, int) { m_controller->load(false); });

    // Fills in the chip texts and search icons that buildHeader left empty. This comes before
    // start, so the first load already finds a complete header.
    applyBrand();
    m_controller->start();
    applyState();
}

GalleryFeedView::~GalleryFeedView() = default;

// Goes back to page 1 but keeps the search text, action filter, sort and page size, which load
// sends again.
void GalleryFeedView::refresh()
{
    m_controller->load(true);
}

// Builds the search field, action chips, dropdowns, progress bar and the state card. Texts and
// icons that depend on the theme are left empty for applyBrand, and the state card is left empty
// for applyState.
QWidget *GalleryFeedView::buildHeader()
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Search: typing searches after a pause, Enter and the clear button at once.
    auto *label = new QLabel(QStringLiteral("搜索画廊"));
    label->setTextFormat(Qt::PlainText);
    setTextStyle(label, TextRole::bodySmall);
    m_searchEdit = new QLineEdit;
    m_searchEdit->setObjectName(QStringLiteral("gallerySearch"));
    m_searchEdit->setPlaceholderText(QStringLiteral("按提示词或作者搜索"));
    m_searchEdit->setAccessibleName(QStringLiteral("搜索画廊"));
    label->setBuddy(m_searchEdit);
    m_searchAction = m_searchEdit->addAction(QIcon(), QLineEdit::LeadingPosition);
    m_clearAction = m_searchEdit->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_clearAction->setToolTip(QStringLiteral("清空搜索"));
    m_clearAction->setText(QStringLiteral("清空搜索"));
    m_clearAction->setVisible(false);
    // textChanged also fires when code changes the text, not only on typing. Code that clears the
    // field therefore blocks signals, or it would start the delayed search as well.
    connect(m_searchEdit, &QLineEdit::textChanged, this, [this](const QString &value) {
        m_controller->setSearchText(value);
        m_clearAction->setVisible(!value.isEmpty());
    });
    connect(m_searchEdit, &QLineEdit::returnPressed, this, [this] {
        dropSearchFocus();
        m_controller->submitSearch();
    });
    connect(m_clearAction, &QAction::triggered, this, [this] {
        // With signals blocked, the textChanged handler does not run, so the clear button is
        // hidden by hand here and clearSearch does the one load.
        const QSignalBlocker block(m_searchEdit);
        m_searchEdit->clear();
        m_clearAction->setVisible(false);
        m_controller->clearSearch();
    });
    column->addWidget(label);
    column->addWidget(m_searchEdit);

    // Action chips; choosing one, even the one already chosen, loads page 1.
    m_actionChips = new QButtonGroup(this);
    m_actionChips->setExclusive(true);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    auto *all = new ChoiceChip(QStringLiteral("全部"));
    all->setObjectName(QStringLiteral("galleryChipAll"));
    m_materializeChip = new ChoiceChip(QString());
    m_materializeChip->setObjectName(QStringLiteral("galleryChipGenerate"));
    m_recallChip = new ChoiceChip(QString());
    m_recallChip->setObjectName(QStringLiteral("galleryChipEdit"));
    // "全部" has to stay first: the button in applyState that clears the filters checks the group's
    // first button, relying on the order in which the chips are added.
    const QList<QPair<ChoiceChip *, std::optional<QString>>> choices{
        {all, std::nullopt}, {m_materializeChip, QStringLiteral("generate")}, {m_recallChip, QStringLiteral("edit")}};
    for (const auto &[chip, value] : choices) {
        m_actionChips->addButton(chip);
        chips->addWidget(chip);
        // The value is captured by copy, because the list of choices is gone once this method
        // returns.
        connect(chip, &QAbstractButton::clicked, this, [this, value] {
            dropSearchFocus();
            m_controller->setActionFilter(value);
        });
    }
    // Checking a chip from code does not emit clicked, so this sets the look without starting a
    // load.
    all->setChecked(true);
    chips->addStretch(1);
    column->addLayout(chips);

    // Sort and page size: side by side when there is room, else one above the other.
    QVariantList sorts;
    for (const char *sort : GalleryFeedController::sorts)
        sorts.append(QString::fromLatin1(sort));
    m_sortField = new CompactDropdownField(QStringLiteral("排序"), sorts, QStringLiteral("time"));
    m_sortField->setObjectName(QStringLiteral("gallerySort"));
    // The labels match the sort values by position: "time", "popular", "comments", "downloads".
    // Adding or moving an entry in GalleryFeedController::sorts needs the same change here.
    m_sortField->setItemLabels({QStringLiteral("最近时间"), QStringLiteral("最受欢迎"), QStringLiteral("评论最多"),
                                QStringLiteral("下载最多")});
    m_sortField->setOnChanged([this](const QVariant &value) { m_controller->setSort(value.toString()); });
    QVariantList sizes;
    QStringList sizeLabels;
    for (const int size : GalleryFeedController::pageSizes) {
        sizes.append(size);
        sizeLabels.append(QStringLiteral("%1张").arg(size));
    }
    // Starts with the first size, 12, which is also the controller's initial page size, so the
    // field and the first request agree.
    m_pageSizeField = new CompactDropdownField(QStringLiteral("每页"), sizes, GalleryFeedController::pageSizes.front());
    m_pageSizeField->setObjectName(QStringLiteral("galleryPageSize"));
    m_pageSizeField->setItemLabels(sizeLabels);
    m_pageSizeField->setOnChanged([this](const QVariant &value) { m_controller->setPageSize(value.toInt()); });
    m_dropdownRow = new QBoxLayout(QBoxLayout::LeftToRight);
    m_dropdownRow->setSpacing(12);
    m_dropdownRow->addWidget(m_sortField, 1);
    m_dropdownRow->addWidget(m_pageSizeField, 1);
    column->addLayout(m_dropdownRow);

    auto *section = new FrontendSection(QStringLiteral("发现灵感"), IconKind::info, body,
                                        QStringLiteral("浏览作品、收藏喜欢的图片，也可以在图片记录里发布自己的作品。"));
    section->setObjectName(QStringLiteral("galleryHeader"));

    auto *header = new QWidget;
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(8);
    headerColumn->addWidget(section);
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("galleryProgress"));
    // A range of 0 to 0 makes Qt show a busy bar without a percentage, since the progress of a
    // load is not known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->setAccessibleName(QStringLiteral("正在加载"));
    headerColumn->addWidget(m_progress);
    // One card serves the error, no-match and empty-feed states, so each branch in applyState has
    // to set its title, message, icon, error look and action anew.
    m_bodyCard = new FrontendStateCard(QString(), QString(), IconKind::info);
    m_bodyCard->setObjectName(QStringLiteral("galleryBodyState"));
    m_bodyCard->hide();
    headerColumn->addWidget(m_bodyCard);
    return header;
}

// Builds what stands below the posts: a card for a load that failed while older posts are still
// shown, and the pager.
QWidget *GalleryFeedView::buildFooter()
{
    auto *footer = new QWidget;
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_refreshFailedCard = new FrontendStateCard(QStringLiteral("刷新画廊失败"), QString(), IconKind::error);
    m_refreshFailedCard->setObjectName(QStringLiteral("galleryRefreshFailed"));
    m_refreshFailedCard->setError(true);
    // Loads the controller's current page, which after a failure is the page last loaded, the one
    // still on screen.
    m_refreshFailedCard->setAction([this] { m_controller->load(false); }, QStringLiteral("重试"));
    m_refreshFailedCard->hide();
    column->addWidget(m_refreshFailedCard);

    m_pager = new PagerBar(QStringLiteral("gallery"), PagerBar::Look::icons, [](int page, int total) {
        return QStringLiteral("第 %1 / %2 页").arg(page).arg(total);
    });
    // No range check is needed here, because goToPage clamps the target and ignores it during a
    // load. From page 1 the target 0 becomes 1 again.
    connect(m_pager, &PagerBar::previousRequested, this, [this] { m_controller->goToPage(m_controller->page() - 1); });
    connect(m_pager, &PagerBar::nextRequested, this, [this] { m_controller->goToPage(m_controller->page() + 1); });
    column->addWidget(m_pager);
    return footer;
}

// Reads the viewer and the running reactions afresh on each call, so a card has to be bound again
// to show a change in them. The two reaction flags are passed in the order like, favourite. The
// cast relies on the grid's factory creating nothing but GalleryCard.
void GalleryFeedView::bindCard(QWidget *card, const QModelIndex &index)
{
    const QJsonObject post = index.data(RecordListModel::recordRole).toJsonObject();
    const QString id = index.data(RecordListModel::keyRole).toString();
    const GalleryCardState state{_mayDeletePost(post, m_controller->viewerId()), m_controller->isReacting(id, false),
                                 m_controller->isReacting(id, true)};
    static_cast<GalleryCard *>(card)->bind(post, state, m_context.themes.theme().brand());
}

// Derives the surrounding widgets from the controller alone, so it can run after any change and as
// often as needed. The first matching branch wins: an error on an empty page comes before "no
// match", and that before "empty feed". While an empty page loads without an error, no card is
// shown, only the progress bar.
void GalleryFeedView::applyState()
{
    const GalleryFeedController &c = *m_controller;
    const bool loading = c.loading();
    const bool empty = c.items().isEmpty();
    m_progress->setVisible(loading);

    bool card = true;
    if (empty && c.error()) {
        m_bodyCard->setTitle(QStringLiteral("读取画廊失败"));
        m_bodyCard->setMessage(*c.error());
        m_bodyCard->setIcon(IconKind::error);
        m_bodyCard->setError(true);
        m_bodyCard->setAction([this] { m_controller->load(false); }, QStringLiteral("重试"));
    } else if (empty && !loading && c.filtered()) {
        m_bodyCard->setTitle(QStringLiteral("没有匹配的作品"));
        m_bodyCard->setMessage(QStringLiteral("试试其他关键词，或清除筛选。"));
        m_bodyCard->setIcon(IconKind::info);
        m_bodyCard->setError(false);
        m_bodyCard->setAction(
            [this] {
                // Field, clear button and chip are reset without triggering their handlers, so
                // clearFilters starts a single load instead of one for each control.
                const QSignalBlocker block(m_searchEdit);
                m_searchEdit->clear();
                m_clearAction->setVisible(false);
                m_actionChips->buttons().first()->setChecked(true);
                m_controller->clearFilters();
            },
            QStringLiteral("清除筛选"));
    } else if (empty && !loading) {
        m_bodyCard->setTitle(m_emptyTitle);
        m_bodyCard->setMessage(QStringLiteral("新的作品会显示在这里，下拉即可刷新。"));
        m_bodyCard->setIcon(IconKind::info);
        m_bodyCard->setError(false);
        // The shared card may still carry the button from an earlier error or no-match state.
        m_bodyCard->clearAction();
    } else {
        card = false;
    }
    m_bodyCard->setVisible(card);
    // The button can be missing, for example after clearAction, hence the null check.
    if (QPushButton *retry = m_bodyCard->actionButton())
        retry->setEnabled(!loading);

    // A failed load leaves the old posts in the model, so the error goes into the small card below
    // them instead of replacing them.
    const bool compactError = c.error() && !empty;
    m_refreshFailedCard->setVisible(compactError);
    if (compactError)
        m_refreshFailedCard->setMessage(*c.error());
    if (QPushButton *retry = m_refreshFailedCard->actionButton())
        retry->setEnabled(!loading);

    m_pager->setPage(c.page(), c.totalPages(), loading);
    m_sortField->setValue(c.sort());
    m_pageSizeField->setValue(c.pageSize());
}

// Runs once from the constructor and again on each theme change. The icons are made with a colour
// of the current scheme, so they have to be made anew, and the cards are bound again because
// bindCard hands them the brand.
void GalleryFeedView::applyBrand()
{
    const AppBrand &brand = m_context.themes.theme().brand();
    m_materializeChip->setText(brand.materializeVerb);
    m_recallChip->setText(brand.recallVerb);
    const ColorScheme &scheme = activeTheme().scheme();
    m_searchAction->setIcon(makeActionIcon(ActionIcon::search, scheme.onSurfaceVariant, 18));
    m_clearAction->setIcon(makeActionIcon(ActionIcon::clear, scheme.onSurfaceVariant, 18));
    applyState();
    m_grid->rebindAll();
}

void GalleryFeedView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Measures the parent of the fields rather than this view, since margins and the section
    // around them take part of the width. The limit grows with the text: 320 at scale 1, 480 at
    // scale 1.5.
    const bool sideBySide = m_sortField->parentWidget()->width() >= qRound(320 * textScale(this));
    m_dropdownRow->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

void GalleryFeedView::dropSearchFocus()
{
    if (m_searchEdit->hasFocus())
        m_searchEdit->clearFocus();
}

// The dialog answers later, when the reference may no longer be valid, so the callback holds its
// own copy of the post. With this view as context, the callback is skipped if the view is
// destroyed first.
void GalleryFeedView::confirmDelete(const QJsonObject &post)
{
    dropSearchFocus();
    QCoro::connect(showConfirmationDialog(this, {QStringLiteral("删除画廊作品"),
                                                 QStringLiteral("删除后会从画廊移除该作品，并撤销该作品产生的积分。"),
                                                 QStringLiteral("删除"), QStringLiteral("取消"), true}),
                   this, [this, post](bool confirmed) {
                       if (confirmed)
                           m_controller->deletePost(post);
                   });
}

// Opens the pictures of the whole page, so the user can move on from the one chosen. Without a
// PageStack nothing is opened.
void GalleryFeedView::openPreview(const QJsonObject &post)
{
    dropSearchFocus();
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    QList<PreviewImageEntry> entries;
    int start = 0;
    const QString id = text(post, "id");
    for (const QJsonObject &shown : m_controller->items()) {
        const QString url = text(shown, "image_url");
        if (url.isEmpty())
            continue;
        // Posts without a picture are skipped, so the start index counts entries, not rows. Taken
        // before the append, the size is the index of the entry about to be added: with A, B
        // without a picture, and C, opening C gives 1, not 2. An id that is not found leaves the
        // start at 0.
        if (text(shown, "id") == id)
            start = static_cast<int>(entries.size());
        PreviewImageEntry entry;
        entry.url = url;
        entry.displayName = text(shown, "display_name");
        entry.prompt = _promptSummary(shown);
        entries.append(entry);
    }
    if (!entries.isEmpty())
        stack->push(new ImagePreviewScreen(m_context.store.imageCache(), entries, start, false));
}

// Shows one picture that is not part of the feed's own series, such as a source image or an
// avatar. An empty URL opens nothing, and an empty prompt leaves the entry's prompt at its
// default.
void GalleryFeedView::openSinglePreview(const QString &url, const QString &title, const QString &prompt)
{
    dropSearchFocus();
    PageStack *stack = PageStack::of(this);
    if (!stack || url.isEmpty())
        return;
    PreviewImageEntry entry;
    entry.url = url;
    entry.displayName = title;
    if (!prompt.isEmpty())
        entry.prompt = prompt;
    stack->push(new ImagePreviewScreen(m_context.store.imageCache(), {entry}, 0, false));
}

void GalleryFeedView::openDetails(const QJsonObject &post)
{
    dropSearchFocus();
    PageStack *stack = PageStack::of(this);
    if (!stack)
        return;
    // Created only once a stack is known to exist, so no screen is left without a place to go. It
    // is connected before the push, so its closing cannot be missed.
    auto *detail = new GalleryDetailScreen(m_context, post);
    // Whatever happened there (comments, likes, a deletion), page 1 comes again with the filters.
    connect(detail, &GalleryDetailScreen::closed, this, [this](bool) { m_controller->load(true); });
    stack->push(detail);
}

} // namespace kavrel
