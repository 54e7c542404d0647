#pragma once

#include "record_list_model.h"

#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace kavrel {

class SessionStore;

/// The feedback screen's state and work, without widgets: one page of the signed-in user's own
/// submissions, searched, filtered by type and status and paged on the gateway. One page load runs
/// at a time; a load asked for meanwhile drops the running load's answer and runs once more after
/// it, so an older answer never replaces a newer one. An answer for a user who is no longer the
/// signed-in one is dropped. The records shown are the rows of `model()`.
class FeedbackController final : public QObject
{
    Q_OBJECT

public:
    explicit FeedbackController(SessionStore &store, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(FeedbackController)

    [[nodiscard]] RecordListModel *model() { return &m_model; }
    [[nodiscard]] const QList<QJsonObject> &items() const { return m_model.records(); }
    [[nodiscard]] int page() const { return m_page; }
    /// The last answer's "total_pages", or the page it answered when it had none.
    [[nodiscard]] int totalPages() const { return m_totalPages; }
    [[nodiscard]] bool loading() const { return m_loading; }
    /// Whether an answer (or a failure) has come since the screen opened.
    [[nodiscard]] bool answered() const { return m_answered; }
    [[nodiscard]] const std::optional<QString> &error() const { return m_error; }
    [[nodiscard]] const QString &searchText() const { return m_searchText; }
    [[nodiscard]] const QString &typeFilter() const { return m_type; }
    [[nodiscard]] const QString &statusFilter() const { return m_status; }
    /// A type or a status is chosen, or the trimmed search text is not empty.
    [[nodiscard]] bool filtered() const;

    /// Loads the first page (once; the screen calls it when it opens).
    void start();
    /// Loads the current page with the current filters; ends when that load (and any follow-up) ended.
    QCoro::Task<void> reload();

    /// The search field's text, sent with the next load (typing alone loads nothing).
    void setSearchText(const QString &text);
    /// The search was submitted: page 1, load.
    void submitSearch();
    /// The clear button: no search text, page 1, load.
    void clearSearch();
    /// A type (status) chip: chooses it, or clears the filter when it was the chosen one; page 1, load.
    void toggleType(const QString &type);
    void toggleStatus(const QString &status);
    /// "重置筛选": no type, status or search text; page 1, load.
    void resetFilters();
    /// "上一页" / "下一页": the page changes by `delta` within 1…totalPages; load.
    void stepPage(int delta);

    /// The record to show for a card: the gateway's current copy when the card has an id and the
    /// request succeeds, else the card's own copy. None when the controller went away or another
    /// user signed in meanwhile (nothing is to be shown then).
    QCoro::Task<std::optional<QJsonObject>> detailOf(QJsonObject item);

Q_SIGNALS:
    /// Any state above changed (the records shown change through the model).
    void changed();
    /// The list goes back to its top (a page change).
    void scrollToTopRequested();

private:
    QCoro::Task<void> load();
    [[nodiscard]] std::optional<QString> sessionUser() const;
    [[nodiscard]] static bool stillFor(const QPointer<FeedbackController> &self, const std::optional<QString> &user);

    SessionStore &m_store;
    RecordListModel m_model;
    QString m_searchText;
    QString m_type;
    QString m_status;
    int m_page = 1;
    int m_totalPages = 1;
    bool m_loading = false;
    bool m_reloadPending = false;
    bool m_answered = false;
    bool m_started = false;
    std::optional<QString> m_error;
};

} // namespace kavrel
