/*
 * Keeps a column of result cards in step with the task holder of the controller's kind. Each
 * change of the holder's state runs applyState(), which sets what is visible, brings the cards up
 * to date through showItems(), refreshes the wording and lastly gives the entrance animation its
 * key. The running task is watched separately and only switches the status area. m_items is the
 * list now on screen: showItems() compares new results with it, the heading counts it, and
 * openPreview() builds the viewer's entries from it.
 */
#include "creation_results.h"

#include "api_error.h"
#include "app_context.h"
#include "app_motion.h"
#include "creation_controller.h"
#include "creation_result_card.h"
#include "frontend_state_card.h"
#include "image_preview_screen.h"
#include "image_task_status_card.h"
#include "image_tasks.h"
#include "page_stack.h"
#include "providers.h"
#include "text_block.h"
#include "theme_controller.h"
#include "value_parsers.h"

#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

/// The key of a result list's state: the entrance animation plays again when it changes.
QString stateKey(const ImageResults &state)
{
    // The error is tested first, so a state that carries both an error and earlier data counts as
    // an error.
    if (state.hasError())
        return u"error"_s;
    if (!state.data)
        return u"loading"_s;
    return state.data->isEmpty() ? u"empty"_s : u"data"_s;
}

} // namespace

// Most widgets are made without a parent and receive one when a layout takes them. m_listLayout is
// built on m_list, so m_list must stay declared before it in the class: members are initialised in
// that order.
CreationResultsColumn::CreationResultsColumn(AppContext &context, CreationController &controller, QWidget *parent)
    : QWidget(parent),
      m_context(context),
      m_controller(controller),
      m_statusArea(new QWidget),
      m_status(new ImageTaskStatusCard(context.store)),
      m_heading(new TextBlock(TextRole::titleMedium)),
      m_list(new QWidget),
      m_listLayout(new QVBoxLayout(m_list)),
      m_stateCard(new FrontendStateCard(QString(), QString(), IconKind::info)),
      m_loading(new TextBlock(TextRole::bodyMedium))
{
    setObjectName(u"creationResults"_s);
    m_statusArea->setObjectName(u"creationStatusArea"_s);
    auto *statusLayout = new QVBoxLayout(m_statusArea);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->addWidget(m_status);
    m_heading->setObjectName(u"creationResultsHeading"_s);
    m_stateCard->setObjectName(u"creationResultsState"_s);
    m_loading->setObjectName(u"creationResultsLoading"_s);
    m_loading->setAlignment(Qt::AlignHCenter);
    m_list->setObjectName(u"creationResultsList"_s);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(cardSpacing);

    auto *body = new QWidget;
    auto *bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    bodyLayout->addWidget(m_stateCard);
    bodyLayout->addWidget(m_loading);
    bodyLayout->addWidget(m_list);
    // Seeded with the key of the present state, so the applyState() that ends this constructor
    // passes the same key again and not a change.
    m_entrance = new AppEntrance(context.motion, body, stateKey(holder().state.value()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(cardSpacing);
    layout->addWidget(m_statusArea);
    layout->addWidget(m_heading);
    layout->addWidget(m_entrance);
    layout->addStretch(1);

    holder().state.observe(this, [this](const ImageResults &, const ImageResults &) { applyState(); });
    context.store.activeImageTaskProvider.observe(this, [this](const auto &, const auto &) { applyRunning(); });
    connect(&context.themes, &ThemeController::themeChanged, this, &CreationResultsColumn::applyWording);
    applyRunning();
    applyState();
}

// Edits and creations have separate holders, so results of one kind do not show up in the other
// kind's column.
ImageTaskNotifier &CreationResultsColumn::holder() const
{
    if (m_controller.kind() == ImageTaskKind::Edit)
        return m_context.store.editImagesProvider();
    return m_context.store.generateImagesProvider();
}

void CreationResultsColumn::applyRunning()
{
    m_statusArea->setVisible(m_context.store.activeImageTaskProvider.value() == m_controller.kind());
}

void CreationResultsColumn::applyState()
{
    const ImageResults &state = holder().state.value();
    const bool items = state.data && !state.data->isEmpty();
    // An empty finished list shows the state card alone; images show the heading and the list. The
    // progress text follows isLoading() only, so it can stand above images that are already there.
    m_heading->setVisible(items);
    m_list->setVisible(items);
    m_loading->setVisible(state.isLoading());
    m_stateCard->setVisible(state.hasError() || (state.data && state.data->isEmpty()));
    // Must come before applyWording(), whose heading counts m_items. Without images an empty list
    // is passed, which removes the cards of the previous task.
    showItems(items ? *state.data : QList<QJsonObject>());
    applyWording();
    m_entrance->setTrigger(stateKey(state));
}

void CreationResultsColumn::applyWording()
{
    const AppBrand &brand = m_context.themes.theme().brand();
    const bool edit = m_controller.kind() == ImageTaskKind::Edit;
    const ImageResults &state = holder().state.value();
    m_heading->setText(u"本次结果 · %1 张"_s.arg(m_items.size()));
    m_loading->setText(edit ? brand.recallBusy : brand.materializeBusy);
    if (state.hasError()) {
        m_stateCard->setTitle(edit ? brand.recallFailedTitle : brand.materializeFailedTitle);
        m_stateCard->setMessage(friendlyError(state.error, u"图片处理失败。"_s) +
                                u"\n可调整提示词后重新提交；若请求超时，请先到图片记录查看结果。"_s);
        m_stateCard->setIcon(IconKind::error);
        m_stateCard->setError(true);
    } else {
        m_stateCard->setTitle(u"创作结果"_s);
        m_stateCard->setMessage(u"完成后图片会出现在这里。支持点击预览、缩放与保存。"_s);
        m_stateCard->setIcon(IconKind::info);
        m_stateCard->setError(false);
    }
}

void CreationResultsColumn::showItems(const QList<QJsonObject> &items)
{
    // With A and B shown, the list A, B, C has grown and gets one new card, while A alone or A, X,
    // C rebuilds everything. The size test has to stand first: std::equal() reads as many elements
    // of `items` as m_items holds.
    const bool grew = items.size() >= m_items.size() && std::equal(m_items.cbegin(), m_items.cend(), items.cbegin());
    if (!grew) {
        // takeAt() hands over the layout item but not its widget's lifetime, so both are deleted
        // here. The pointers in m_cards are dead after this loop and are cleared next.
        while (QLayoutItem *item = m_listLayout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_cards.clear();
        m_items.clear();
    }
    // Only the cards of new images are made; each enters on its own, the others stand still.
    const bool animate = !m_items.isEmpty();
    for (qsizetype i = m_items.size(); i < items.size(); ++i) {
        auto *card = new CreationResultCard(m_context.store.imageCache(), items[i]);
        card->setObjectName(u"creationResultCard%1"_s.arg(i));
        const int index = static_cast<int>(i);
        // The index is captured by value and stays right for the card's whole life, since cards
        // are only appended or all rebuilt together.
        connect(card, &CreationResultCard::opened, this, [this, index] { openPreview(index); });
        m_cards.append(card);
        // The first images arrive bare, because the whole body enters with them when the key turns
        // to "data"; later ones are wrapped to enter alone.
        m_listLayout->addWidget(animate ? static_cast<QWidget *>(new AppEntrance(m_context.motion, card)) : card);
    }
    // Assigned last: the loop's start and `animate` both depend on the old list.
    m_items = items;
}

void CreationResultsColumn::openPreview(int index)
{
    PageStack *stack = PageStack::of(this);
    if (!stack || index < 0 || index >= m_items.size())
        return;
    const AppBrand &brand = m_context.themes.theme().brand();
    const QString verb = m_controller.kind() == ImageTaskKind::Edit ? brand.recallVerb : brand.materializeVerb;
    QList<PreviewImageEntry> entries;
    int start = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const QJsonObject &item = m_items[i];
        const QString url = textOr(item.value(u"url"_s)).trimmed();
        if (url.isEmpty())
            continue;
        // Results without an address are skipped, so positions in the viewer can differ from those
        // in the column. If result 1 of four has none, a click on result 3 finds two entries
        // collected and starts at 2. A clicked result that itself has no address leaves the start
        // at 0.
        if (i == index)
            start = static_cast<int>(entries.size());
        PreviewImageEntry entry;
        entry.url = url;
        entry.displayName = verb;
        const QString prompt = textOr(item.value(u"prompt"_s)).trimmed();
        entry.prompt = prompt.isEmpty() ? m_controller.lastPrompt() : prompt;
        entries.append(entry);
    }
    if (!entries.isEmpty())
        stack->push(new ImagePreviewScreen(m_context.store.imageCache(), entries, start, true));
}

} // namespace kavrel
