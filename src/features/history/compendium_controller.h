#pragma once

#include "record_list_model.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <QCoroTask>

#include <array>
#include <chrono>
#include <exception>
#include <memory>
#include <optional>

namespace kavrel {

class SessionStore;

/// The desktop host's "kavrel/downloads" channel: "shareImage" ({"path", "text", "subject"}) and
/// "shareText" ({"text", "subject"}) answer whether a share sheet was shown. This one has no host
/// behind it and answers false; a host that offers a share sheet derives from it.
class DownloadsChannel
{
public:
    virtual ~DownloadsChannel() = default;
    virtual QCoro::Task<bool> invoke(QString method, QVariantMap arguments);
};

/// The history screen's state and work, without widgets: the paged, searchable list of the user's
/// image records (one page load at a time, a load asked for meanwhile collapsing into one more), the
/// records hidden on this device, and the per-record operations (delete, retry, share, publish or
/// withdraw), each marked in progress by the record's key. Notices go out as signals; the records
/// shown are the rows of `model()`. Work that waits on the gateway stops when the controller is
/// gone or another user signed in meanwhile.
class CompendiumController final : public QObject
{
    Q_OBJECT

public:
    static constexpr std::array<int, 4> pageSizes{10, 20, 30, 50};
    static constexpr int defaultPageSize = 10;
    static constexpr std::chrono::milliseconds searchDelay{350};
    static constexpr char pageSizeKey[] = "history_page_size";
    static constexpr char hiddenItemsKey[] = "hidden_history_items";

    /// Reads the page size and the hidden records from the preferences; loads nothing yet (see
    /// start). `searchTimer` (taken) delays a search after typing, 350 ms when none is given;
    /// `channel` is the host's share channel, one that answers false when none is given.
    explicit CompendiumController(SessionStore &store, std::unique_ptr<DownloadsChannel> channel = {},
                                  QTimer *searchTimer = nullptr, QObject *parent = nullptr);
    ~CompendiumController() override;
    Q_DISABLE_COPY_MOVE(CompendiumController)

    /// The records shown: those of the page that are not hidden and pass the filters.
    [[nodiscard]] RecordListModel *model() { return &m_model; }
    [[nodiscard]] const QList<QJsonObject> &items() const { return m_items; }
    [[nodiscard]] const QList<QJsonObject> &visibleItems() const { return m_model.records(); }
    [[nodiscard]] const QSet<QString> &hiddenKeys() const { return m_hiddenKeys; }

    [[nodiscard]] int page() const { return m_page; }
    [[nodiscard]] int loadedPage() const { return m_loadedPage; }
    [[nodiscard]] int pageSize() const { return m_pageSize; }
    [[nodiscard]] int total() const { return m_total; }
    [[nodiscard]] int totalPages() const { return m_totalPages; }
    [[nodiscard]] bool hasMore() const { return m_hasMore; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] bool deletingFailed() const { return m_deletingFailed; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] const QString &query() const { return m_query; }
    [[nodiscard]] const std::optional<QString> &statusFilter() const { return m_statusFilter; }
    [[nodiscard]] const std::optional<QString> &actionFilter() const { return m_actionFilter; }
    [[nodiscard]] bool searchPending() const { return m_searchTimer->isActive(); }

    [[nodiscard]] bool isDeleting(const QString &key) const { return m_deletingKeys.contains(key); }
    [[nodiscard]] bool isPublishing(const QString &key) const { return m_publishingKeys.contains(key); }
    [[nodiscard]] bool isSharing(const QString &key) const { return m_sharingKeys.contains(key); }
    [[nodiscard]] bool isRetrying(const QString &key) const { return m_retryingKeys.contains(key); }
    /// The number of records shown that have no image (the batch removal's count).
    [[nodiscard]] int visibleFailedCount() const;

    /// Loads the first page (once; the screen calls it when it is created).
    void start();
    /// Cancels a pending search and loads the current page.
    QCoro::Task<void> refresh();

    // --- search, filters, paging ----------------------------------------------------------------
    /// The search field changed: a different trimmed text becomes the query, back to page 1, and
    /// the page loads when the search timer runs out (restarted at every change).
    void setSearchText(const QString &text);
    /// The search field was submitted (or cleared): loads at once.
    void submitSearch(const QString &text);
    void setStatusFilter(std::optional<QString> status);
    void setActionFilter(std::optional<QString> action);
    void goToPage(int page);
    void setPageSize(int size);
    /// "清除筛选": no query, no filters, page 1, then load.
    void resetFiltersAndReload();

    // --- operations on records -------------------------------------------------------------------
    /// Deletes one record (the screen has asked for confirmation).
    QCoro::Task<void> deleteItem(QJsonObject record);
    /// Deletes every record shown that has no image.
    QCoro::Task<void> deleteFailedItems();
    QCoro::Task<void> retryFailedGenerate(QJsonObject record);
    QCoro::Task<void> shareItem(QJsonObject record);
    QCoro::Task<void> togglePublish(QJsonObject record);

Q_SIGNALS:
    /// Any state above changed (the records shown change through the model).
    void changed();
    /// A confirmation for the centred notice.
    void centerNotice(const QString &message);
    /// A failure for the bottom notice.
    void failureNotice(const QString &message);
    /// The list goes back to its top (a page change).
    void scrollToTopRequested();

private:
    /// What _hideHistoryItems did: the keys the gateway confirmed gone (or that never were on it),
    /// how many it refused, and the first refusal.
    struct HideOutcome
    {
        int removed = 0;
        int refused = 0;
        std::exception_ptr firstRefusal;
    };

    QCoro::Task<void> _load();
    QCoro::Task<HideOutcome> _hideHistoryItems(QList<QJsonObject> records, bool markDeleting);
    QCoro::Task<bool> askChannel(QString method, QVariantMap arguments);
    void showVisibleItems();
    void setBusy(QSet<QString> &keys, const QString &key, bool busy);
    void storeHiddenKeys();
    [[nodiscard]] std::optional<QString> sessionUser() const;
    /// Whether work that `self` started for `user` may still change the controller's state: it is
    /// alive and the same user is signed in.
    [[nodiscard]] static bool stillFor(const QPointer<CompendiumController> &self, const std::optional<QString> &user);

    SessionStore &m_store;
    std::unique_ptr<DownloadsChannel> m_channel;
    QTimer *m_searchTimer;
    RecordListModel m_model;

    QList<QJsonObject> m_items;
    QSet<QString> m_hiddenKeys;
    QStringList m_hiddenOrder;
    QSet<QString> m_deletingKeys;
    QSet<QString> m_publishingKeys;
    QSet<QString> m_sharingKeys;
    QSet<QString> m_retryingKeys;
    int m_page = 1;
    int m_loadedPage = 1;
    int m_pageSize = defaultPageSize;
    int m_total = 0;
    int m_totalPages = 1;
    bool m_hasMore = true;
    bool m_loading = false;
    bool m_reloadPending = false;
    bool m_deletingFailed = false;
    bool m_started = false;
    std::optional<QString> m_error;
    QString m_query;
    std::optional<QString> m_statusFilter;
    std::optional<QString> m_actionFilter;
};

} // namespace kavrel
