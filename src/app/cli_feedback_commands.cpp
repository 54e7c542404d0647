/*
 * Turns the text of a feedback command into a submission, sends it, and lists what the user sent
 * before. The text is checked in two places: feedbackSubmission() refuses blank or overlong input
 * without needing a session, and sendFeedback() applies the compose checks before its first
 * request. Both commands restore the session before they talk to the gateway and write records to
 * session.out as compact JSON lines.
 */
#include "cli_feedback_commands.h"

#include "feedback_utils.h"
#include "value_parsers.h"

#include <QJsonDocument>

namespace kavrel::cli {

namespace {

/// Pages beyond this are not asked for, whatever the gateway says (a guard against a gateway that
/// never stops reporting more).
constexpr int kMaximumPages = 10'000;
// Not sent with the request. It only tells a full page from a short one, so it has to match the
// page size the gateway uses.
constexpr int kFeedbackPageSize = 30;

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

std::optional<FeedbackSubmission> feedbackSubmission(const QString &text)
{
    // Trimming comes first, so outer blanks do not count towards the limit, and the first line of
    // what remains always has text for the title.
    const QString content = text.trimmed();
    if (content.isEmpty() || content.size() > feedbackContentMaximum)
        return std::nullopt;
    const QString firstLine = content.section(u'\n', 0, 0).trimmed();
    return FeedbackSubmission{firstLine.left(feedbackTitleMaximum), content};
}

QCoro::Task<int> sendFeedback(CliSession &session, FeedbackSubmission submission)
{
    if (const QString problem = feedbackComposeProblem(submission.title, submission.content); !problem.isEmpty()) {
        session.err << problem << Qt::endl;
        co_return ExitFailure;
    }
    std::exception_ptr failure;
    try {
        co_await session.restoreSession();
        const QJsonObject answer = co_await session.client.createMyFeedback(
            QStringLiteral("feature"), submission.content, submission.title, QStringLiteral("feedback"));
        session.out << compact(feedbackItem(answer)) << Qt::endl;
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, QStringLiteral("提交失败，请稍后重试。"));
}

QCoro::Task<int> listFeedback(CliSession &session)
{
    std::exception_ptr failure;
    try {
        co_await session.restoreSession();
        for (int page = 1; page <= kMaximumPages; ++page) {
            const QJsonObject answer = co_await session.client.getMyFeedback(QString(), page, QString(), QString());
            const QList<QJsonObject> items = feedbackItems(answer);
            for (const QJsonObject &item : items)
                session.out << compact(item) << '\n';
            // Without "total_pages" a full page means there may be more.
            const std::optional<qint64> total = intFromText(answer.value(QLatin1String("total_pages")));
            // With a total of 3, page 3 is the last. Without a total, 30 items lead to another
            // request and 29 end the list. An empty page ends it in either case.
            const bool more = total ? page < *total : items.size() >= kFeedbackPageSize;
            if (items.isEmpty() || !more)
                break;
        }
        session.out.flush();
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, QStringLiteral("读取反馈列表失败。"));
}

} // namespace kavrel::cli
