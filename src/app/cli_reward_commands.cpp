/*
 * Runs the daily check-in and the points listing, each restoring the session before it asks the
 * gateway for anything. JSON results go to standard output and notices to standard error, so a
 * script can parse the first alone. The helpers above the commands build the lines, and exceptions
 * end in fail with the command's own fallback text.
 */
#include "cli_reward_commands.h"

#include "reward_readers.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kavrel::cli {

namespace {

QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

/// A JSON scalar as it stands in a document.
QString jsonScalar(const QJsonValue &value)
{
    // Wrapped in an array and stripped of its brackets, since a document cannot hold a bare
    // scalar. A missing key arrives as an undefined value, which the array stores as null, so the
    // printed line stays valid JSON.
    const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// The keys in a fixed order (QJsonObject would sort them).
QString rewardLine(const QJsonObject &reward, bool isNew)
{
    return QStringLiteral(R"({"generate":%1,"edit":%2,"new":%3})")
        .arg(pointsValue(reward.value(QLatin1String("generate"))))
        .arg(pointsValue(reward.value(QLatin1String("edit"))))
        .arg(isNew ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

QCoro::Task<int> checkIn(CliSession &session)
{
    std::exception_ptr failure;
    try {
        co_await session.restoreSession();
        const QJsonObject status = co_await session.client.getDailyCheckInStatus();
        // A day already checked in counts as success: the reward comes from the status just read,
        // with "new" false.
        if (checkedInToday(status)) {
            session.out << rewardLine(status.value(QLatin1String("today_reward")).toObject(), false) << Qt::endl;
            session.err << QStringLiteral("今日已签到") << Qt::endl;
            co_return ExitOk;
        }
        const QJsonObject answer = co_await session.client.performDailyCheckIn();
        // The reward sits one level deeper here than in the status, under "checkin". A missing
        // level gives an empty object instead of throwing, so pointsValue then receives undefined
        // values.
        const QJsonObject reward =
            answer.value(QLatin1String("checkin")).toObject().value(QLatin1String("today_reward")).toObject();
        session.out << rewardLine(reward, true) << Qt::endl;
        session.err << checkInNotice(answer) << Qt::endl;
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, QStringLiteral("签到失败，请稍后重试。"));
}

QCoro::Task<int> showPoints(CliSession &session)
{
    std::exception_ptr failure;
    try {
        co_await session.restoreSession();
        const QJsonObject summary = co_await session.client.getPointsSummary();
        // The timezone text must be filled in last: each arg replaces the lowest-numbered marker
        // left, so a %1 inside that text would be taken for a marker by a later arg.
        session.out << QStringLiteral(R"({"points":%1,"today_delta":%2,"timezone_mode":%3})")
                           .arg(pointsValue(summary.value(QLatin1String("points"))))
                           .arg(pointsValue(summary.value(QLatin1String("today_delta"))))
                           .arg(jsonScalar(summary.value(QLatin1String("timezone_mode"))))
                    << '\n';
        // A missing or non-array "today_events" reads as an empty array, leaving just the summary
        // line; entries that are not objects are skipped.
        for (const QJsonValue &event : summary.value(QLatin1String("today_events")).toArray()) {
            if (event.isObject())
                session.out << compact(event.toObject()) << '\n';
        }
        session.out.flush();
        co_return ExitOk;
    } catch (...) {
        failure = std::current_exception();
    }
    co_return session.fail(failure, QStringLiteral("读取积分明细失败。"));
}

} // namespace kavrel::cli
