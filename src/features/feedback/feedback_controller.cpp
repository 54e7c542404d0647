/*
 * Loads pages of the signed-in user's submissions from the gateway into a RecordListModel. Chips,
 * a submitted search and page steps change the members first and then call load(), which builds
 * its request from them. A call during a running load is only noted and leads to one more load
 * afterwards. After their wait, load() and detailOf() use an answer only if the controller still
 * exists and the same user is signed in.
 */
#include "feedback_controller.h"

#include "api_error.h"
#include "feedback_utils.h"
#include "gateway_client.h"
#include "providers.h"
#include "value_parsers.h"

#include <algorithm>
#include <exception>

namespace kavrel {

namespace {

QString recordKey(const QJsonObject &record)
{
    return feedbackField(record, "id");
}

} // namespace

FeedbackController::FeedbackController(SessionStore &store, QObject *parent)
    : QObject(parent), m_store(store), m_model(recordKey, QStringLiteral("title"))
{
}

bool FeedbackController::filtered() const
{
    return !m_type.isEmpty() || !m_status.isEmpty() || !m_searchText.trimmed().isEmpty();
}

std::optional<QString> FeedbackController::sessionUser() const
{
    const std::optional<QJsonObject> &user = m_store.authStateProvider.value();
    if (!user)
        return std::nullopt;
    return textOr(user->value(QLatin1String("id")));
}

bool FeedbackController::stillFor(const QPointer<FeedbackController> &self, const std::optional<QString> &user)
{
    // The pointer is tested first, as sessionUser() needs a live object. Two empty optionals are
    // equal, so a request begun and ended signed out counts as the same user.
    return self && self->sessionUser() == user;
}

void FeedbackController::start()
{
    if (m_started)
        return;
    m_started = true;
    load();
}

QCoro::Task<void> FeedbackController::reload()
{
    co_await load();
}

QCoro::Task<void> FeedbackController::load()
{
    if (m_loading) {
        // The running load's answer no longer fits what is asked: one more load follows it.
        m_reloadPending = true;
        co_return;
    }
    // Set before the first wait, so that a call arriving during it takes the branch above.
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();

    const QPointer<FeedbackController> self(this);
    const std::optional<QString> user = sessionUser();
    const int requested = m_page;
    std::optional<QJsonObject> answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_store.gatewayClient().getMyFeedback(m_searchText, requested, m_status, m_type);
    } catch (...) {
        // A catch block cannot contain co_await, so the exception is kept and handled after the
        // checks below.
        failure = std::current_exception();
    }
    // Comes before any member is touched, because the controller may have been destroyed during
    // the wait.
    if (!self)
        co_return;
    m_loading = false;
    if (!stillFor(self, user)) {
        // An answer for the user signed in before: dropped.
        m_reloadPending = false;
        Q_EMIT changed();
        co_return;
    }
    // Three chip clicks during one load set the flag three times but cause a single further load,
    // which reads the latest filters. m_loading is already false here, so the nested call does
    // start.
    if (m_reloadPending) {
        m_reloadPending = false;
        co_await load();
        co_return;
    }
    m_answered = true;
    if (failure) {
        // The error state takes the list's place; filters and page stay for "重试".
        m_error = friendlyError(failure, QStringLiteral("反馈接口暂不可用。"));
        m_model.setRecords({});
    } else {
        m_model.setRecords(feedbackItems(*answer));
        // A total of 0 becomes 1. If page 3 was asked for and no total can be read, the result is
        // 3.
        m_totalPages = static_cast<int>(
            std::max<qint64>(1, intFromText(answer->value(QLatin1String("total_pages"))).value_or(requested)));
    }
    Q_EMIT changed();
}

void FeedbackController::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    Q_EMIT changed();
}

void FeedbackController::submitSearch()
{
    m_page = 1;
    load();
}

void FeedbackController::clearSearch()
{
    m_searchText.clear();
    submitSearch();
}

void FeedbackController::toggleType(const QString &type)
{
    m_type = m_type == type ? QString() : type;
    submitSearch();
}

void FeedbackController::toggleStatus(const QString &status)
{
    m_status = m_status == status ? QString() : status;
    submitSearch();
}

void FeedbackController::resetFilters()
{
    m_type.clear();
    m_status.clear();
    clearSearch();
}

void FeedbackController::stepPage(int delta)
{
    // The upper bound is never below the current page, which keeps the range valid after the total
    // has shrunk. On page 5 of 3, a step forward stays at 5 and a step back goes to 4.
    const int target = std::clamp(m_page + delta, 1, std::max(m_page, m_totalPages));
    if (target == m_page)
        return;
    m_page = target;
    Q_EMIT scrollToTopRequested();
    load();
}

// Takes the item by value, so the copy lives in the coroutine while it waits.
QCoro::Task<std::optional<QJsonObject>> FeedbackController::detailOf(QJsonObject item)
{
    const QString id = feedbackField(item, "id");
    if (id.isEmpty())
        co_return item;
    const QPointer<FeedbackController> self(this);
    const std::optional<QString> user = sessionUser();
    QJsonObject shown = item;
    try {
        const QJsonObject answer = co_await m_store.gatewayClient().getMyFeedbackDetail(id);
        if (const QJsonObject fetched = feedbackItem(answer); !fetched.isEmpty())
            shown = fetched;
    } catch (...) {
        // A failed detail request is silent: the card's own copy is shown.
    }
    // Stands after the try block, so it applies to a failed request too.
    if (!stillFor(self, user))
        co_return std::nullopt;
    co_return shown;
}

} // namespace kavrel
