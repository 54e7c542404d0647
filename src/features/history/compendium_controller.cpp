/*
 * Runs the image history screen without widgets: pages of records come from the gateway, pass a
 * local filter and end up as the rows of a list model. User actions change the query, filters or
 * page and then go through `_load`, which runs one request at a time and folds later requests into
 * one follow-up. The record operations wait on the gateway, then patch the loaded page or reload
 * it, and report through signals. The shared state is the loaded page, the hidden keys and the
 * sets of keys in progress. After a wait, the user signed in before it must still be the current
 * one before results are applied.
 */
#include "compendium_controller.h"

#include "api_error.h"
#include "gateway_client.h"
#include "gateway_exception.h"
#include "history_records.h"
#include "image_cache_service.h"
#include "image_tasks.h"
#include "preferences_store.h"
#include "providers.h"
#include "value_parsers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>

#include <algorithm>

namespace kavrel {

namespace {

// Callers treat an empty result as "field not given", so a value of blanks only counts as missing
// too.
QString text(const QJsonObject &record, const char *key)
{
    return textOr(record.value(QLatin1String(key))).trimmed();
}

/// The gateway has the record no more: it said so (2xx), or it never knew it (404).
bool confirmedGone(const std::exception_ptr &failure)
{
    // An exception_ptr can only be examined by rethrowing it, so the type is sorted out by the
    // handlers here. Only a GatewayException with status 404 counts; a network failure or another
    // status leaves the record's fate open and answers false.
    try {
        std::rethrow_exception(failure);
    } catch (const GatewayException &e) {
        return e.statusCode == 404;
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<bool> DownloadsChannel::invoke(QString, QVariantMap)
{
    co_return false;
}

// Sets up the timer and restores preferences without contacting the gateway. The null defaults are
// replaced in the initialisers, so later code uses the channel and the timer without null checks.
CompendiumController::CompendiumController(SessionStore &store, std::unique_ptr<DownloadsChannel> channel,
                                           QTimer *searchTimer, QObject *parent)
    : QObject(parent),
      m_store(store),
      m_channel(channel ? std::move(channel) : std::make_unique<DownloadsChannel>()),
      m_searchTimer(searchTimer ? searchTimer : new QTimer),
      m_model(_historyKey, QStringLiteral("prompt"))
{
    // The controller becomes the timer's parent and thereby its owner, also for a timer handed in
    // by the caller.
    m_searchTimer->setParent(this);
    // A timer handed in keeps its own interval; only the one made here gets the default delay.
    if (!searchTimer)
        m_searchTimer->setInterval(searchDelay);
    // Applies to both kinds of timer: one pause in typing gives one load, not a repeating one.
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, &QTimer::timeout, this, [this] { _load(); });

    const PreferencesStore &preferences = store.sharedPrefs();
    // A stored size counts only when it is one of the offered sizes: 20 is taken, while 25 or a
    // value that is no number leaves the default of 10. The membership test also keeps the
    // narrowing to int within range.
    if (const std::optional<qint64> size = intFromText(preferences.value(QLatin1String(pageSizeKey)));
        size && std::ranges::find(pageSizes, *size) != pageSizes.end())
        m_pageSize = static_cast<int>(*size);
    // The set answers lookups and the list keeps the order in which keys are written back, so the
    // two must always hold the same keys. Empty and repeated entries are dropped on reading.
    for (const QJsonValue &key : preferences.value(QLatin1String(hiddenItemsKey)).toArray()) {
        const QString hidden = textOr(key);
        if (!hidden.isEmpty() && !m_hiddenKeys.contains(hidden)) {
            m_hiddenKeys.insert(hidden);
            m_hiddenOrder.append(hidden);
        }
    }
}

CompendiumController::~CompendiumController()
{
    // The timer is a child object, deleted by the QObject base only after this class's own members
    // are gone.
    m_searchTimer->stop();
}

// Signed out gives nullopt, which differs from a signed-in user whose id reads as empty. Comparing
// two results therefore also notices a sign-out or sign-in during a wait.
std::optional<QString> CompendiumController::sessionUser() const
{
    const std::optional<QJsonObject> &user = m_store.authStateProvider.value();
    if (!user)
        return std::nullopt;
    return textOr(user->value(QLatin1String("id")));
}

bool CompendiumController::stillFor(const QPointer<CompendiumController> &self, const std::optional<QString> &user)
{
    // The pointer test must come first, since `sessionUser` reads members of the controller. Being
    // static, the check can be made from a coroutine whose controller has already been destroyed.
    return self && self->sessionUser() == user;
}

int CompendiumController::visibleFailedCount() const
{
    // Counts the model's rows rather than the loaded page, so failures that are hidden or filtered
    // out are left out, matching what `deleteFailedItems` collects.
    return static_cast<int>(std::ranges::count_if(visibleItems(), [](const QJsonObject &r) { return !_isSuccessful(r); }));
}

void CompendiumController::start()
{
    if (m_started)
        return;
    m_started = true;
    // The returned task is dropped on purpose here and in the setters: a QCoro task starts running
    // at the call and carries on without its task object.
    _load();
}

QCoro::Task<void> CompendiumController::refresh()
{
    // Without this a search still waiting on the timer would load the same query a second time.
    m_searchTimer->stop();
    // When a load is already running this returns at once and the reload follows later, so the end
    // of `refresh` does not guarantee that new rows are shown.
    co_await _load();
}

// Fetches the current page with the current query and filters. The request's page, the user and a
// guarded pointer to the controller are captured before the wait, because all three may have
// changed by the time the answer arrives.
QCoro::Task<void> CompendiumController::_load()
{
    // However many loads are asked for during a running one, they set the same flag and give a
    // single follow-up, which reads the page, query and filters as they are by then.
    if (m_loading) {
        m_reloadPending = true;
        co_return;
    }
    m_loading = true;
    m_hasMore = true;
    m_error.reset();
    const int requested = m_page;
    Q_EMIT changed();

    const QPointer<CompendiumController> self(this);
    const std::optional<QString> user = sessionUser();
    std::optional<QJsonObject> answer;
    std::exception_ptr failure;
    // The failure is kept instead of handled in the catch, so that an error and an answer both
    // pass the same user check before members are touched.
    try {
        answer = co_await m_store.gatewayClient().getHistory(requested, m_actionFilter, m_query, m_pageSize,
                                                             m_statusFilter);
    } catch (...) {
        failure = std::current_exception();
    }
    // A destroyed controller must not be touched at all. A living one with another user still has
    // to drop its loading mark, or later calls to `_load` would only queue behind a request that
    // has ended.
    if (!stillFor(self, user)) {
        if (self) {
            // An answer for the user signed in before: dropped.
            m_loading = false;
            m_reloadPending = false;
            Q_EMIT changed();
        }
        co_return;
    }

    if (failure) {
        // The rows of the last loaded page are still on screen, so the page number returns to
        // them: a failed step from page 2 to page 3 shows 2 again.
        m_page = m_loadedPage;
        m_error = friendlyError(failure, QStringLiteral("无法读取图片记录。"));
    } else if (!m_reloadPending) {
        // Reached only when no reload was asked for meanwhile; otherwise the answer may belong to
        // an older query or filter and is discarded in favour of the follow-up load.
        m_loadedPage = requested;
        QList<QJsonObject> items;
        for (const QJsonValue &entry : answer->value(QLatin1String("items")).toArray()) {
            if (entry.isObject())
                items.append(entry.toObject());
        }
        // Holds the page as the gateway sent it, hidden records included; the selection for
        // display happens in `showVisibleItems`.
        m_items = std::move(items);
        // Without a readable total, the number of records received stands in for it.
        m_total = static_cast<int>(
            intFromText(answer->value(QLatin1String("total"))).value_or(static_cast<qint64>(m_items.size())));
        // Without a readable page count the requested page is taken as the last one: for page 3
        // that gives 3, so there is no further page. The minimum of 1 keeps the range in
        // `goToPage` valid.
        m_totalPages = static_cast<int>(
            std::max<qint64>(1, intFromText(answer->value(QLatin1String("total_pages"))).value_or(requested)));
        m_hasMore = m_page < m_totalPages;
        m_error.reset();
        showVisibleItems();
    }
    // Must be cleared before the follow-up below, since `_load` would otherwise just set the
    // pending flag again and return.
    m_loading = false;
    Q_EMIT changed();
    if (m_reloadPending) {
        m_reloadPending = false;
        _load();
    }
}

// Rebuilds the model's rows from the loaded page. Query and filters are applied here as well as by
// the gateway, so a change takes effect on the rows at hand before the new page arrives. It has to
// run after each change to `m_items`, the hidden keys, the query or a filter; the totals are left
// alone.
void CompendiumController::showVisibleItems()
{
    // Lowered once here instead of for each record, as `_matchesQuery` is handed the lowercase
    // form.
    const QString lowerQuery = m_query.toLower();
    QList<QJsonObject> visible;
    for (const QJsonObject &record : std::as_const(m_items)) {
        if (m_hiddenKeys.contains(_historyKey(record)) || !_matchesQuery(record, lowerQuery))
            continue;
        if (m_statusFilter && textOr(record.value(QLatin1String("status"))) != *m_statusFilter)
            continue;
        if (m_actionFilter && textOr(record.value(QLatin1String("action"))) != *m_actionFilter)
            continue;
        visible.append(record);
    }
    m_model.setRecords(std::move(visible));
}

// --- search, filters, paging --------------------------------------------------------------------

void CompendiumController::setSearchText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Typing only a leading or trailing blank changes nothing after trimming, so it neither
    // restarts the timer nor leaves the current page.
    if (trimmed == m_query)
        return;
    m_query = trimmed;
    m_page = 1;
    showVisibleItems();
    // Starting a running timer restarts it. With the 350 ms delay, keystrokes at 0, 200 and 400 ms
    // give one load at 750 ms.
    m_searchTimer->start();
    Q_EMIT changed();
}

void CompendiumController::submitSearch(const QString &text)
{
    // Unlike typing, submitting makes no comparison with the old query, so submitting the same
    // text again reloads it.
    m_query = text.trimmed();
    m_page = 1;
    showVisibleItems();
    // Goes through `refresh` rather than `_load` because the timer may still be running from the
    // typing before.
    refresh();
}

void CompendiumController::setStatusFilter(std::optional<QString> status)
{
    // An empty optional means "no filter", so clearing a filter that is not set does not load
    // either.
    if (status == m_statusFilter)
        return;
    m_statusFilter = std::move(status);
    // The old page number counted through a different selection and may not exist in the new one.
    m_page = 1;
    showVisibleItems();
    _load();
}

void CompendiumController::setActionFilter(std::optional<QString> action)
{
    if (action == m_actionFilter)
        return;
    m_actionFilter = std::move(action);
    m_page = 1;
    showVisibleItems();
    _load();
}

void CompendiumController::goToPage(int page)
{
    // With 4 pages, a request for 9 becomes 4 and one for 0 becomes 1. The clamp needs an upper
    // bound of at least 1, which each assignment to `m_totalPages` keeps.
    const int target = std::clamp(page, 1, m_totalPages);
    // A page change during a load is ignored, not queued as a filter change is.
    if (m_loading || target == m_page)
        return;
    m_page = target;
    m_error.reset();
    _load();
    Q_EMIT scrollToTopRequested();
}

void CompendiumController::setPageSize(int size)
{
    if (m_loading || size == m_pageSize || std::ranges::find(pageSizes, size) == pageSizes.end())
        return;
    m_pageSize = size;
    // The same page number covers other records at another size: page 3 starts at record 21 with
    // 10 per page, but at record 61 with 30.
    m_page = 1;
    m_error.reset();
    // Failing to store the size does not undo it: the user is told, and the new size holds for
    // this session.
    if (!m_store.sharedPrefs().setValue(QLatin1String(pageSizeKey), size))
        Q_EMIT failureNotice(QStringLiteral("每页数量未能保存，下次打开时会恢复为原来的数量。"));
    _load();
    Q_EMIT scrollToTopRequested();
}

void CompendiumController::resetFiltersAndReload()
{
    m_searchTimer->stop();
    m_query.clear();
    m_statusFilter.reset();
    m_actionFilter.reset();
    m_page = 1;
    // The counts belonged to the filtered selection, so they return to their starting values until
    // the answer brings new ones.
    m_total = 0;
    m_totalPages = 1;
    m_hasMore = true;
    m_error.reset();
    showVisibleItems();
    _load();
}

// --- removing records ---------------------------------------------------------------------------

void CompendiumController::setBusy(QSet<QString> &keys, const QString &key, bool busy)
{
    if (busy)
        keys.insert(key);
    else
        keys.remove(key);
    // The mark is kept in the controller and not in the record, so the model cannot notice the
    // change itself and must be told to report the row.
    m_model.touch(key);
}

void CompendiumController::storeHiddenKeys()
{
    // Writes the ordered list, not the set, whose iteration order is not stable. A failed write is
    // thrown so that the operation under way reports it.
    if (!m_store.sharedPrefs().setValue(QLatin1String(hiddenItemsKey), QJsonArray::fromStringList(m_hiddenOrder)))
        throw LocalError(QStringLiteral("无法保存已清理的记录列表。"));
}

// Works in two stages: the gateway is asked record by record, then the confirmed ones are removed
// locally in one go. A refusal is counted in the outcome instead of thrown, while a failure of the
// local stage is thrown to the caller.
QCoro::Task<CompendiumController::HideOutcome> CompendiumController::_hideHistoryItems(QList<QJsonObject> records,
                                                                                       bool markDeleting)
{
    // Built in step with `records`: `keys[i]` belongs to `records[i]`, which the loop below relies
    // on.
    QStringList keys;
    for (const QJsonObject &record : std::as_const(records))
        keys.append(_historyKey(record));
    if (markDeleting) {
        for (const QString &key : std::as_const(keys))
            setBusy(m_deletingKeys, key, true);
    }
    Q_EMIT changed();

    // A record leaves this device only when the gateway confirmed it gone (an answer in the 2xx
    // range, or 404 for a record it no longer has); a record without id was never on the gateway
    // and is hidden here only. Anything else keeps the record, so nothing the gateway still holds
    // (and counts against the retention limit) disappears from this list.
    const QPointer<CompendiumController> self(this);
    const std::optional<QString> user = sessionUser();
    HideOutcome outcome;
    QStringList removedKeys;
    QList<QJsonObject> removedRecords;
    for (int i = 0; i < records.size(); ++i) {
        // The reference outlives the wait because `records` is a by-value parameter and so lives
        // in the coroutine's frame.
        const QJsonObject &record = records[i];
        const QString id = text(record, "id");
        // Stays true for a record without id and for a delete that returns normally; only a caught
        // failure can turn it false.
        bool gone = true;
        if (!id.isEmpty()) {
            try {
                const QJsonObject answer = co_await m_store.gatewayClient().deleteHistoryItem(id);
                if (stillFor(self, user))
                    _updateRetentionIfPresent(m_store.historyRetentionProvider,
                                              answer.value(QLatin1String("history_retention_quota_summary")));
            } catch (...) {
                gone = confirmedGone(std::current_exception());
                if (!gone) {
                    // The loop goes on after a refusal, so one stubborn record does not hold back
                    // the others. Only the first cause is kept, for the message.
                    ++outcome.refused;
                    if (!outcome.firstRefusal)
                        outcome.firstRefusal = std::current_exception();
                }
            }
            if (!stillFor(self, user))
                co_return outcome;
        }
        if (gone) {
            removedKeys.append(keys[i]);
            removedRecords.append(record);
        }
    }

    try {
        for (const QJsonObject &record : std::as_const(removedRecords)) {
            if (const QString url = text(record, "url"); !url.isEmpty())
                m_store.imageCache().removeCachedFileFor(url);
        }
        // Set and list are extended together, and a key already hidden is not appended twice.
        for (const QString &key : std::as_const(removedKeys)) {
            if (!m_hiddenKeys.contains(key)) {
                m_hiddenKeys.insert(key);
                m_hiddenOrder.append(key);
            }
        }
        m_items.removeIf([&removedKeys](const QJsonObject &r) { return removedKeys.contains(_historyKey(r)); });
        outcome.removed = static_cast<int>(removedKeys.size());
        m_total = std::clamp(m_total - outcome.removed, 0, m_total);
        // Rounds up, so a partly filled page counts. With 41 records at 10 per page, removing the
        // only one on page 5 leaves 40, hence (40 + 9) / 10 = 4 pages, and the page number moves
        // back to 4.
        m_totalPages = std::max(1, (m_total + m_pageSize - 1) / m_pageSize);
        m_page = std::min(m_page, m_totalPages);
        m_hasMore = m_page < m_totalPages;
        showVisibleItems();
        // Comes last, so if storing fails the records deleted on the gateway have already left the
        // list; they stay hidden for this session.
        storeHiddenKeys();
    } catch (...) {
        // The marks are taken off before the exception travels on, or the rows would stay marked
        // and `deleteItem` would turn them away.
        for (const QString &key : std::as_const(keys))
            setBusy(m_deletingKeys, key, false);
        Q_EMIT changed();
        throw;
    }
    for (const QString &key : std::as_const(keys))
        setBusy(m_deletingKeys, key, false);
    Q_EMIT changed();
    co_return outcome;
}

QCoro::Task<void> CompendiumController::deleteItem(QJsonObject record)
{
    const QString key = _historyKey(record);
    // Turns away a second request for a record whose delete is still waiting on the gateway.
    if (m_deletingKeys.contains(key))
        co_return;
    const QPointer<CompendiumController> self(this);
    const std::optional<QString> user = sessionUser();
    try {
        QList<QJsonObject> records{record};
        const HideOutcome outcome = co_await _hideHistoryItems(std::move(records), true);
        if (!stillFor(self, user))
            co_return;
        // With a single record a refusal means nothing was removed, so no reload is needed.
        if (outcome.refused > 0) {
            Q_EMIT failureNotice(friendlyError(outcome.firstRefusal, QStringLiteral("删除图片失败。")));
            co_return;
        }
        // The removal left a gap on the page; loading it again lets the record that follows on the
        // gateway move up.
        co_await refresh();
        if (!stillFor(self, user))
            co_return;
        Q_EMIT centerNotice(QStringLiteral("图片记录已清理"));
    } catch (...) {
        if (stillFor(self, user))
            Q_EMIT failureNotice(friendlyError(std::current_exception(), QStringLiteral("删除图片失败。")));
    }
}

QCoro::Task<void> CompendiumController::deleteFailedItems()
{
    if (m_deletingFailed)
        co_return;
    // The failed records are copied before the first wait, because `visibleItems` refers to the
    // model's own list, which a load or filter change may replace.
    QList<QJsonObject> failed;
    for (const QJsonObject &record : visibleItems()) {
        if (!_isSuccessful(record))
            failed.append(record);
    }
    if (failed.isEmpty())
        co_return;
    m_deletingFailed = true;
    Q_EMIT changed();
    const QPointer<CompendiumController> self(this);
    const std::optional<QString> user = sessionUser();
    try {
        // The rows are not marked one by one; `m_deletingFailed` stands for the whole batch.
        const HideOutcome outcome = co_await _hideHistoryItems(failed, false);
        if (!stillFor(self, user))
            co_return;
        // Both notices can appear: of 5 failed records with 2 refused, 3 are reported as cleared
        // and 2 as not deleted.
        if (outcome.removed > 0) {
            co_await refresh();
            if (!stillFor(self, user))
                co_return;
            Q_EMIT centerNotice(QStringLiteral("已清理 %1 条失败记录").arg(outcome.removed));
        }
        if (outcome.refused > 0) {
            Q_EMIT failureNotice(QStringLiteral("有 %1 条记录未能删除：").arg(outcome.refused) +
                                 friendlyError(outcome.firstRefusal, QStringLiteral("批量删除失败。")));
        }
    } catch (...) {
        if (stillFor(self, user))
            Q_EMIT failureNotice(friendlyError(std::current_exception(), QStringLiteral("批量删除失败。")));
    }
    if (self) {
        m_deletingFailed = false;
        Q_EMIT changed();
    }
}

// --- retry, share, publish ----------------------------------------------------------------------

QCoro::Task<void> CompendiumController::retryFailedGenerate(QJsonObject record)
{
    const QString key = _historyKey(record);
    if (m_retryingKeys.contains(key))
        co_return;
    setBusy(m_retryingKeys, key, true);
    const QPointer<CompendiumController> self(this);
    const std::optional<QString> user = sessionUser();
    try {
        const QString revised = text(record, "revised_prompt");
        // The prompt is only checked, not sent; the gateway retries by id. A failed check throws
        // into the catch below, so it is reported like a gateway failure and no request goes out.
        if ((revised.isEmpty() ? text(record, "prompt") : revised).isEmpty())
            throw LocalError(QStringLiteral("这条失败记录没有可重试的提示词。"));
        const QString id = text(record, "id");
        if (id.isEmpty())
            throw LocalError(QStringLiteral("这条失败记录缺少历史 ID，无法重试。"));
        const QJsonObject answer = co_await m_store.gatewayClient().retryHistoryGenerate(id);
        if (!stillFor(self, user))
            co_return;
        // Without a quota summary the quotas read as zero until they are fetched again.
        m_store.energyProvider.set(_quotaSummary(answer.value(QLatin1String("quota_summary"))));
        _updateRetentionIfPresent(m_store.historyRetentionProvider,
                                  answer.value(QLatin1String("history_retention_quota_summary")));
        if (const QJsonValue item = answer.value(QLatin1String("history_item")); item.isObject()) {
            // Searches the list as it is now, since a load may have replaced it during the wait.
            // The match uses the old record's key, and if that record is no longer on the page
            // nothing is replaced.
            for (QJsonObject &existing : m_items) {
                if (_historyKey(existing) == key)
                    existing = item.toObject();
            }
            showVisibleItems();
        } else {
            co_await refresh();
            if (!stillFor(self, user))
                co_return;
        }
        // A retry can succeed in part, so the entries under "errors" are counted and named in the
        // notice rather than treated as a failure.
        const qsizetype errors = answer.value(QLatin1String("errors")).toArray().size();
        Q_EMIT centerNotice(errors == 0 ? QStringLiteral("已重新生成")
                                        : QStringLiteral("已重新生成，另有 %1 次未完成").arg(errors));
    } catch (...) {
        if (stillFor(self, user))
            Q_EMIT failureNotice(friendlyError(std::current_exception(), QStringLiteral("重新生成失败。")));
    }
    if (self)
        setBusy(m_retryingKeys, key, false);
}

QCoro::Task<void> CompendiumController::shareItem(QJsonObject record)
{
    const QString key = _historyKey(record);
    if (m_sharingKeys.contains(key))
        co_return;
    const QString id = text(record, "id");
    const QString url = text(record, "url");
    // Either one is enough to ask for a link; with neither there is nothing to send.
    if (id.isEmpty() && url.isEmpty()) {
        Q_EMIT centerNotice(QStringLiteral("这张图片暂时不能分享"));
        co_return;
    }
    setBusy(m_sharingKeys, key, true);
    const QPointer<CompendiumController> self(this);
    const std::optional<QString> user = sessionUser();
    try {
        const QJsonObject answer = co_await m_store.gatewayClient().createImageShareLink(id, url);
        if (!stillFor(self, user))
            co_return;
        QString link = text(answer, "share_url");
        // "share_url" takes precedence, "url" is the fallback, and an answer with neither counts
        // as a failure.
        if (link.isEmpty())
            link = text(answer, "url");
        if (link.isEmpty())
            throw LocalError(QStringLiteral("后端没有返回分享链接。"));
        // Copied before the share sheet is tried, so the user has the link whatever the channel
        // answers; both closing notices rely on this.
        QGuiApplication::clipboard()->setText(link);

        QString file;
        if (!url.isEmpty()) {
            // Has its own try so that a missing picture does not reach the outer catch and turn a
            // link already created into a failed share.
            try {
                file = co_await m_store.imageCache().cachedFileFor(url);
            } catch (...) {
                file.clear(); // no local copy: the link alone is shared
            }
            if (!stillFor(self, user))
                co_return;
        }
        // The host's share sheet, when it has one: the picture with the link, else the link alone.
        bool shown = false;
        if (!file.isEmpty()) {
            QVariantMap arguments{{QStringLiteral("path"), file},
                                  {QStringLiteral("text"), link},
                                  {QStringLiteral("subject"), QStringLiteral("分享图片")}};
            shown = co_await askChannel(QStringLiteral("shareImage"), std::move(arguments));
            if (!stillFor(self, user))
                co_return;
        }
        // Reached without a local file and also when the host declined the picture, so the text
        // form is the second attempt in that case.
        if (!shown) {
            QVariantMap arguments{{QStringLiteral("text"), link}, {QStringLiteral("subject"), QStringLiteral("分享图片链接")}};
            shown = co_await askChannel(QStringLiteral("shareText"), std::move(arguments));
            if (!stillFor(self, user))
                co_return;
        }
        Q_EMIT centerNotice(shown ? QStringLiteral("已复制链接，可选择应用分享图片") : QStringLiteral("分享链接已复制"));
    } catch (...) {
        if (stillFor(self, user))
            Q_EMIT failureNotice(friendlyError(std::current_exception(), QStringLiteral("分享失败。")));
    }
    if (self)
        setBusy(m_sharingKeys, key, false);
}

QCoro::Task<bool> CompendiumController::askChannel(QString method, QVariantMap arguments)
{
    // A channel that fails counts as one without a share sheet.
    try {
        // The wait has to stand inside the try: a failure that arrives after the channel suspends
        // is raised at this point.
        co_return co_await m_channel->invoke(std::move(method), std::move(arguments));
    } catch (...) {
        co_return false;
    }
}

QCoro::Task<void> CompendiumController::togglePublish(QJsonObject record)
{
    const QString key = _historyKey(record);
    const QString id = text(record, "id");
    // A record without id cannot be named to the gateway, so the call ends without a notice.
    if (m_publishingKeys.contains(key) || id.isEmpty())
        co_return;
    setBusy(m_publishingKeys, key, true);
    const QPointer<CompendiumController> self(this);
    const std::optional<QString> user = sessionUser();
    try {
        // Decided once before the wait, so the request, the local update and the notice agree even
        // if the list changes meanwhile.
        const bool withdraw = _isPublished(record);
        QJsonObject answer;
        if (withdraw) {
            const QString postId = text(record, "gallery_post_id");
            // A record published without a post id is withdrawn through its history id.
            if (postId.isEmpty())
                answer = co_await m_store.gatewayClient().unpublishGalleryPostByHistory(id);
            else
                answer = co_await m_store.gatewayClient().unpublishGalleryPost(postId);
        } else {
            answer = co_await m_store.gatewayClient().publishGalleryPost(id);
        }
        if (!stillFor(self, user))
            co_return;
        for (QJsonObject &existing : m_items) {
            if (_historyKey(existing) != key)
                continue;
            QJsonObject updated = existing;
            updated.insert(QStringLiteral("is_published"), !withdraw);
            // The stored post id decides the route of a later withdrawal, so it is set from the
            // answer on publishing and cleared to null on withdrawing.
            updated.insert(QStringLiteral("gallery_post_id"),
                           withdraw ? QJsonValue(QJsonValue::Null) : answer.value(QLatin1String("id")));
            existing = updated;
        }
        // The model holds its own list of records, so the change in `m_items` shows only after it
        // is handed over again.
        showVisibleItems();
        _updateRetentionIfPresent(m_store.historyRetentionProvider,
                                  answer.value(QLatin1String("history_retention_quota_summary")));
        Q_EMIT centerNotice(withdraw ? QStringLiteral("已取消发布") : QStringLiteral("已发布到画廊，发布作品不占记忆保留上限"));
    } catch (...) {
        if (stillFor(self, user))
            Q_EMIT failureNotice(friendlyError(std::current_exception()));
    }
    if (self)
        setBusy(m_publishingKeys, key, false);
}

} // namespace kavrel
