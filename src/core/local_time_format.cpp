#include "local_time_format.h"

#include "value_parsers.h"

#include <QRegularExpression>

namespace kavrel {

namespace {

// Qt's ISO reader alone is too forgiving about offsets (it takes "+8" and "+08:0"), so the
// shape is checked first and Qt then checks the calendar and clock ranges and does the reading.
const QRegularExpression &isoShape()
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[0-9]{4}-[0-9]{2}-[0-9]{2}"
        "(?:[Tt ][0-9]{2}:[0-9]{2}(?::[0-9]{2}(?:[.,][0-9]+)?)?(?:[Zz]|[+-][0-9]{2}(?::?[0-9]{2})?)?)?$"));
    return pattern;
}

} // namespace

std::optional<QDateTime> parseLocalDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!isoShape().match(trimmed).hasMatch())
        return std::nullopt;
    const QDateTime parsed = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toLocalTime();
}

QString formatLocalTime(const QJsonValue &value, const QString &fallback)
{
    return formatLocalTime(value, QDateTime::currentDateTime(), fallback);
}

QString formatLocalTime(const QJsonValue &value, const QDateTime &now, const QString &fallback)
{
    const std::optional<QString> text = textForm(value);
    if (!text)
        return fallback;
    const std::optional<QDateTime> parsed = parseLocalDateTime(*text);
    if (!parsed)
        return fallback;

    const QDate day = parsed->date();
    const QDate today = now.toLocalTime().date();
    // Yesterday is the date of today's local midnight minus exactly 24 hours, so on the day after
    // a short (daylight-saving) day it is the day before that.
    const QDate yesterday = QDateTime(today, QTime(0, 0)).addSecs(-24 * 60 * 60).date();

    // Format strings use the C locale in Qt 6, so the digits are always ASCII.
    if (day == today)
        return QStringLiteral("今天 ") + parsed->toString(QStringLiteral("HH:mm"));
    if (day == yesterday)
        return QStringLiteral("昨天 ") + parsed->toString(QStringLiteral("HH:mm"));
    const QString monthDayTime = parsed->toString(QStringLiteral("MM-dd HH:mm"));
    if (day.year() == today.year())
        return monthDayTime;
    // The year is a plain number, not padded to four digits.
    return QString::number(day.year()) + u'-' + monthDayTime;
}

} // namespace kavrel
