/*
 * Holds the type and category of a feedback form and sends it, one submission at a time. submit
 * trims and checks the texts, raises the submitting flag, waits for the server and reports either
 * the new record or a notice. Changes of type, category and flag are announced with changed, so a
 * view can read the state again.
 */
#include "feedback_compose_controller.h"

#include "api_error.h"
#include "feedback_utils.h"
#include "gateway_client.h"
#include "providers.h"
#include "value_parsers.h"

#include <exception>

namespace kavrel {

FeedbackComposeController::FeedbackComposeController(SessionStore &store, const QString &initialType,
                                                     QObject *parent)
    : QObject(parent),
      m_store(store),
      m_type(initialType == QLatin1String("wish") ? QStringLiteral("wish") : QStringLiteral("feedback"))
{
}

std::optional<QString> FeedbackComposeController::sessionUser() const
{
    const std::optional<QJsonObject> &user = m_store.authStateProvider.value();
    if (!user)
        return std::nullopt;
    return textOr(user->value(QLatin1String("id")));
}

void FeedbackComposeController::setType(const QString &type)
{
    if (type == m_type)
        return;
    m_type = type;
    Q_EMIT changed();
}

void FeedbackComposeController::setCategory(const QString &category)
{
    if (category == m_category)
        return;
    m_category = category;
    Q_EMIT changed();
}

// Title and content are taken by value because the coroutine may outlive the caller's strings
// while it waits.
QCoro::Task<void> FeedbackComposeController::submit(QString title, QString content)
{
    if (m_submitting)
        co_return;
    title = title.trimmed();
    content = content.trimmed();
    if (const QString problem = feedbackComposeProblem(title, content); !problem.isEmpty()) {
        Q_EMIT notice(problem);
        co_return;
    }
    m_submitting = true;
    Q_EMIT changed();

    // The controller may be destroyed during the wait, so this guard is checked before any member
    // is touched again.
    const QPointer<FeedbackComposeController> self(this);
    const std::optional<QString> user = sessionUser();
    std::optional<QJsonObject> record;
    std::exception_ptr failure;
    try {
        record = co_await m_store.gatewayClient().createMyFeedback(m_category, content, title, m_type);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Cleared before the user check, so the form is released even when the answer is dropped.
    m_submitting = false;
    Q_EMIT changed();
    if (sessionUser() != user)
        co_return; // the answer belongs to the user signed in before
    // Without a failure the request has returned, so record holds a value.
    if (failure)
        Q_EMIT notice(friendlyError(failure, QStringLiteral("提交失败，请稍后重试。")));
    else
        Q_EMIT submitted(feedbackItem(*record));
}

} // namespace kavrel
