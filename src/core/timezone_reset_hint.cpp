#include "timezone_reset_hint.h"

#include "local_time_format.h"
#include "value_parsers.h"

namespace kavrel {

namespace {

// The text of the first reset key that holds a value; a blank "next_reset_at" still wins.
QString nextResetText(const QJsonObject &response)
{
    for (const QLatin1String key : {QLatin1String("next_reset_at"), QLatin1String("next_reset_time")}) {
        if (const std::optional<QString> text = textForm(response.value(key)))
            return text->trimmed();
    }
    return {};
}

} // namespace

QString resetHintFromResponse(const QJsonObject &response)
{
    const QString next = nextResetText(response);
    if (!next.isEmpty()) {
        const std::optional<QDateTime> local = parseLocalDateTime(next);
        if (!local)
            return QStringLiteral("下次重置：") + next;
        return QStringLiteral("下次重置：") + local->toString(QStringLiteral("MM-dd HH:mm"));
    }
    const QString mode = textOr(response.value(QLatin1String("timezone_mode"))).toLower();
    if (mode == u"local")
        return QStringLiteral("每日重置：本地时间 00:00");
    return utcMidnightLocalResetHint();
}

QString utcMidnightLocalResetHint()
{
    return utcMidnightLocalResetHint(QDateTime::currentDateTimeUtc());
}

QString utcMidnightLocalResetHint(const QDateTime &now)
{
    const QDate tomorrowUtc = now.toUTC().date().addDays(1);
    const QDateTime local = QDateTime(tomorrowUtc, QTime(0, 0), Qt::UTC).toLocalTime();
    return QStringLiteral("每日重置：本地时间 ") + local.toString(QStringLiteral("HH:mm"));
}

OrderedFields timezoneParameters()
{
    // One reading of the clock for both values, so the name and the offset always agree.
    const QDateTime now = QDateTime::currentDateTime();
    return {
        {QStringLiteral("timezone"), now.timeZoneAbbreviation()},
        {QStringLiteral("timezone_offset_minutes"), now.offsetFromUtc() / 60},
    };
}

} // namespace kavrel
