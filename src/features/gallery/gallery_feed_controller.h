#pragma once

#include "record_list_model.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <QCoroTask>

#include <array>
#include <chrono>
#include <optional>

namespace kavrel {

class SessionStore;

/// One gallery feed's state and work, without widgets: a page of posts of one view ("all",
/// "favorites", "liked" or "mine"), searched, filtered by action, sorted and paged on the gateway
/// (one page load at a time; a reset asked for meanwhile replaces the running load's answer), and
/// the per-post like, favourite and delete. Notices go out as signals; the posts shown are the
/// rows of `model()`. Work that waits on the gateway stops when the controller is gone or another
/// user signed in meanwhile.
class GalleryFeedController final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::array<int, 3> pageSizes{12, 24, 36};
    static constexpr std::array<const char *, 4> sorts{"time", "popular", "comments", "downloads"};
    static constexpr std::chrono::milliseconds searchDelay{350};

    /// Loads nothing yet (see start). `searchTimer` (taken) delays a search after typing, 350 ms
    /// when none is given.
    explicit GalleryFeedController(SessionStore &store, QString view, QTimer *searchTimer = nullptr,
                                   QObject *parent = nullptr);
    ~GalleryFeedController() override;
    Q_DISABLE_COPY_MOVE(GalleryFeedController)

    [[nodiscard]] RecordListModel *model() { return &m_model; }
    [[nodiscard]] const QList<QJsonObject> &items() const { return m_model.records(); }
    [[nodiscard]] const QString &view() const { return m_view; }
    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] int loadedPage() const { return m_loadedPage; }
    [[nodiscard]] int totalPages() const { return m_totalPages; }
    [[nodiscard]] int pageSize() const { return m_pageSize; }
    [[nodiscard]] const QString &sort() const { return m_sort; }
    [[nodiscard]] const std::optional<QString> &actionFilter() const { return m_actionFilter; }
    [[nodiscard]] const QString &searchText() const { return m_searchText; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] bool searchPending() const { return m_searchTimer->isActive(); }
    /// Whether a search text or an action filter narrows the feed ("没有匹配的作品").
    [[nodiscard]] bool filtered() const { return !m_searchText.trimmed().isEmpty() || m_actionFilter.has_value(); }
    /// Whether the like (or favourite) of the post is running.
    [[nodiscard]] bool isReacting(const QString &postId, bool favourite) const;
    /// The signed-in user's id ("" when none).
    [[nodiscard]] QString viewerId() const;

    /// Loads the first page (once; the screen calls it when it is created).
    void start();
    /// Loads the current page; `reset` goes back to page 1 first. During a load, a reset marks a
    /// follow-up load that replaces the running one's answer; a load without reset is dropped.
    QCoro::Task<void> load(bool reset);

    // --- search, filters, paging ----------------------------------------------------------------
    /// The search field changed: a reset load follows when the search timer runs out.
    void setSearchText(const QString &text);
    /// The search field was submitted: no waiting, a reset load now.
    void submitSearch();
    /// "清空搜索": empty text, reset load now.
    void clearSearch();
    /// "清除筛选": no text, no action filter, reset load now.
    void clearFilters();
    /// Each of these loads with reset, also when the value did not change.
    void setActionFilter(std::optional<QString> action);
    void setSort(const QString &sort);
    void setPageSize(int size);
    /// Goes to `target` (clamped to 1…totalPages); ignored while loading or when already there.
    void goToPage(int target);

    // --- per post ---------------------------------------------------------------------------------
    /// Likes or unlikes (favourites or unfavourites) the post; a second press while it runs is ignored.
    QCoro::Task<void> toggleReaction(QJsonObject post, bool favourite);
    /// Deletes the post (the screen has asked for confirmation).
    QCoro::Task<void> deletePost(QJsonObject post);

Q_SIGNALS:
    /// Any state above changed (the posts shown change through the model).
    void changed();
    void centerNotice(const QString &message);
    void failureNotice(const QString &message);
    /// The list goes back to its top and the keyboard focus leaves the fields (a page change).
    void scrollToTopRequested();

private:
    void replaceItem(const QJsonObject &post);
    void removeItem(const QString &postId);
    [[nodiscard]] std::optional<QString> sessionUser() const;
    [[nodiscard]] static bool stillFor(const QPointer<GalleryFeedController> &self,
                                       const std::optional<QString> &user);

    SessionStore &m_store;
    const QString m_view;
    QTimer *m_searchTimer;
    RecordListModel m_model;

    QSet<QString> m_reactingKeys;
    int m_page = 1;
    int m_loadedPage = 1;
    int m_totalPages = 1;
    int m_pageSize = pageSizes.front();
    QString m_sort = QStringLiteral("time");
    std::optional<QString> m_actionFilter;
    bool m_loading = false;
    bool m_reloadPending = false;
    bool m_started = false;
    std::optional<QString> m_error;
    QString m_searchText;
};

} // namespace kavrel
