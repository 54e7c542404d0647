/*
 * Keeps one page of gallery posts in step with the gateway and turns user actions into gateway
 * calls. Search, filter, sort and paging store their value first and then lead to load, which
 * sends those values as the query and puts the answer into the model. Likes, favourites and
 * deletes later change single rows of that model. The gateway calls are coroutines, so the user
 * may change or the controller may go while they wait; stillFor decides afterwards whether the
 * result still counts.
 */
#include "gallery_feed_controller.h"

#include "api_error.h"
#include "gateway_client.h"
#include "providers.h"
#include "value_parsers.h"

#include <QJsonArray>

#include <algorithm>

namespace kavrel {

namespace {

QString postId(const QJsonObject &post)
{
    return textOr(post.value(QLatin1String("id")));
}

// Like and favourite of one post get separate keys, such as "like-42" and "favorite-42", so one
// can run while the other still waits for its answer.
QString reactionKey(const QString &id, bool favourite)
{
    return (favourite ? QStringLiteral("favorite-") : QStringLiteral("like-")) + id;
}

} // namespace

GalleryFeedController::GalleryFeedController(SessionStore &store, QString view, QTimer *searchTimer,
                                             QObject *parent)
    : QObject(parent),
      m_store(store),
      m_view(std::move(view)),
      m_searchTimer(searchTimer ? searchTimer : new QTimer),
      m_model(postId, QStringLiteral("prompt"))
{
    m_searchTimer->setParent(this);
    // Only the controller's own timer gets searchDelay; a timer passed in keeps the interval it
    // came with.
    if (!searchTimer)
        m_searchTimer->setInterval(searchDelay);
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { load(true); });
}

GalleryFeedController::~GalleryFeedController()
{
    m_searchTimer->stop();
}

// Tells nobody signed in (nullopt) apart from a signed-in user, so stillFor sees a sign-out as a
// change.
std::optional<QString> GalleryFeedController::sessionUser() const
{
    const std::optional<QJsonObject> &user = m_store.authStateProvider.value();
    if (!user)
        return std::nullopt;
    return textOr(user->value(QLatin1String("id")));
}

QString GalleryFeedController::viewerId() const
{
    return sessionUser().value_or(QString());
}

// The pointer is tested first, because sessionUser reads members of the object. Staying signed out
// counts as the same user, since nullopt equals nullopt.
bool GalleryFeedController::stillFor(const QPointer<GalleryFeedController> &self, const std::optional<QString> &user)
{
    return self && self->sessionUser() == user;
}

bool GalleryFeedController::isReacting(const QString &id, bool favourite) const
{
    return m_reactingKeys.contains(reactionKey(id, favourite));
}

void GalleryFeedController::start()
{
    if (m_started)
        return;
    m_started = true;
    load(true);
}

QCoro::Task<void> GalleryFeedController::load(bool reset)
{
    if (m_loading) {
        if (reset)
            m_reloadPending = true;
        co_return;
    }
    m_loading = true;
    if (reset)
        m_page = 1;
    m_error.reset();
    const int requested = m_page;
    Q_EMIT changed();

    const QPointer<GalleryFeedController> self(this);
    const std::optional<QString> user = sessionUser();
    std::optional<QJsonObject> answer;
    std::exception_ptr failure;
    try {
        // The controller may be destroyed during this wait, so no member may be touched after it
        // until self has been checked.
        answer = co_await m_store.gatewayClient().getGalleryPosts(m_actionFilter, m_searchText, requested, m_pageSize,
                                                                  m_sort, m_view);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!stillFor(self, user)) {
        // Both flags are cleared even though the answer is dropped: with m_loading left set, later
        // loads would return at once.
        if (self) {
            // An answer for the user signed in before: dropped.
            m_loading = false;
            m_reloadPending = false;
            Q_EMIT changed();
        }
        co_return;
    }

    if (failure) {
        // Goes back to the page whose posts are still in the model: with page 2 loaded and page 3
        // failing, m_page returns from 3 to 2.
        m_page = m_loadedPage;
        m_error = friendlyError(failure, QStringLiteral("读取画廊失败。"));
    } else if (!m_reloadPending) {
        m_loadedPage = requested;
        QList<QJsonObject> items;
        for (const QJsonValue &entry : answer->value(QLatin1String("items")).toArray()) {
            if (entry.isObject())
                items.append(entry.toObject());
        }
        m_model.setRecords(std::move(items));
        // Never below 1, which goToPage needs for a valid clamp range: an answer of 0 gives 1.
        // Without a usable number, the requested page counts as the last.
        m_totalPages = static_cast<int>(
            std::max<qint64>(1, intFromText(answer->value(QLatin1String("total_pages"))).value_or(requested)));
    }
    m_loading = false;
    Q_EMIT changed();
    if (m_reloadPending) {
        // Cleared before the new load, and after m_loading went false; otherwise that load would
        // only mark itself as pending again.
        m_reloadPending = false;
        load(true);
    }
}

// --- search, filters, paging --------------------------------------------------------------------

void GalleryFeedController::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    // Starting a running timer restarts it, so with 350 ms, keys typed at 0, 200 and 400 ms give
    // one load at 750 ms.
    m_searchTimer->start();
    Q_EMIT changed();
}

void GalleryFeedController::submitSearch()
{
    // Stopped so that the same text is not loaded a second time when the delay runs out.
    m_searchTimer->stop();
    load(true);
}

void GalleryFeedController::clearSearch()
{
    m_searchText.clear();
    submitSearch();
}

void GalleryFeedController::clearFilters()
{
    // Reset before clearSearch, so its single load already goes out without the filter.
    m_actionFilter.reset();
    clearSearch();
}

void GalleryFeedController::setActionFilter(std::optional<QString> action)
{
    m_actionFilter = std::move(action);
    load(true);
}

void GalleryFeedController::setSort(const QString &sort)
{
    m_sort = sort;
    load(true);
}

void GalleryFeedController::setPageSize(int size)
{
    m_pageSize = size;
    load(true);
}

void GalleryFeedController::goToPage(int target)
{
    if (m_loading || target == m_page)
        return;
    m_page = std::clamp(target, 1, m_totalPages);
    Q_EMIT scrollToTopRequested();
    load(false);
}

// --- per post -----------------------------------------------------------------------------------

void GalleryFeedController::replaceItem(const QJsonObject &post)
{
    const QString id = postId(post);
    QList<QJsonObject> items = m_model.records();
    for (QJsonObject &item : items) {
        if (postId(item) == id)
            item = post;
    }
    m_model.setRecords(std::move(items));
}

void GalleryFeedController::removeItem(const QString &id)
{
    QList<QJsonObject> items = m_model.records();
    items.removeIf([&id](const QJsonObject &item) { return postId(item) == id; });
    m_model.setRecords(std::move(items));
}

QCoro::Task<void> GalleryFeedController::toggleReaction(QJsonObject post, bool favourite)
{
    const QString id = postId(post);
    const QString key = reactionKey(id, favourite);
    if (m_reactingKeys.contains(key))
        co_return;
    m_reactingKeys.insert(key);
    m_model.touch(id);
    Q_EMIT changed();

    const QPointer<GalleryFeedController> self(this);
    const std::optional<QString> user = sessionUser();
    std::optional<QJsonObject> answer;
    std::exception_ptr failure;
    try {
        GatewayClient &client = m_store.gatewayClient();
        if (favourite)
            answer = co_await client.toggleGalleryFavorite(id);
        else
            answer = co_await client.toggleGalleryLike(id);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Released before the user check, so a sign-out during the wait does not leave this reaction
    // blocked.
    m_reactingKeys.remove(key);
    if (stillFor(self, user)) {
        if (failure) {
            Q_EMIT failureNotice(friendlyError(failure, QStringLiteral("操作失败，请重试。")));
        } else {
            replaceItem(*answer);
            // A collection shows only what is still in it.
            const bool left = (favourite && m_view == QLatin1String("favorites") &&
                               !boolish(answer->value(QLatin1String("favorited")))) ||
                              (!favourite && m_view == QLatin1String("liked") &&
                               !boolish(answer->value(QLatin1String("liked"))));
            // Only the matching reaction removes a row: in "favorites", an answer with favorited
            // false drops the post, while unliking it there keeps it.
            if (left)
                removeItem(id);
        }
    }
    m_model.touch(id);
    Q_EMIT changed();
}

QCoro::Task<void> GalleryFeedController::deletePost(QJsonObject post)
{
    const QString id = postId(post);
    const QPointer<GalleryFeedController> self(this);
    const std::optional<QString> user = sessionUser();
    try {
        co_await m_store.gatewayClient().deleteGalleryPost(id);
        if (!stillFor(self, user))
            co_return;
        removeItem(id);
        Q_EMIT centerNotice(QStringLiteral("作品已删除"));
        Q_EMIT changed();
    } catch (...) {
        if (!stillFor(self, user))
            co_return;
        Q_EMIT failureNotice(friendlyError(std::current_exception(), QStringLiteral("删除作品失败。")));
    }
}

} // namespace kavrel
