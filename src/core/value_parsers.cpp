/*
 * Reads loosely typed JSON values by way of a common text form. textForm switches on the JSON type
 * and hands numbers to numberText; textOr, intFromText and the last step of boolish work on its
 * result, so a change to the text form reaches them too.
 */
#include "value_parsers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cmath>

namespace kavrel {

namespace {

// JSON keeps no difference between 50 and 50.0, so every integral number prints as an integer.
// Beyond the range of qint64 the fixed-point form still avoids an exponent.
QString numberText(const QJsonValue &value)
{
    const double d = value.toDouble();
    if (std::isfinite(d) && d == std::trunc(d)) {
        // The limit lies just below 2^63 (about 9.223e18), so the conversion to qint64 cannot
        // overflow. Reading the integer from the value instead of from d also keeps digits that a
        // double loses above 2^53. A value such as 1e19 takes the fixed-point line.
        if (std::abs(d) < 9.2e18)
            return QString::number(value.toInteger());
        return QString::number(d, 'f', 0);
    }
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

} // namespace

bool boolish(const QJsonValue &value)
{
    if (value.isBool())
        return value.toBool();
    if (value.isDouble())
        return value.toDouble() != 0.0;
    // Null and undefined have no text and count as false; " Yes " becomes "yes" and counts as
    // true.
    const std::optional<QString> text = textForm(value);
    if (!text)
        return false;
    const QString normalized = text->trimmed().toLower();
    return normalized == u"1" || normalized == u"true" || normalized == u"yes";
}

std::optional<QString> textForm(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return std::nullopt;
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return numberText(value);
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    }
    return std::nullopt;
}

QString textOr(const QJsonValue &value, const QString &fallback)
{
    return textForm(value).value_or(fallback);
}

std::optional<qint64> intFromText(const QJsonValue &value)
{
    const std::optional<QString> text = textForm(value);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // The whole text must parse and fit: the JSON number 50.0 arrives as "50" and gives 50, while
    // 42.5, true and "9223372036854775808" (one above the maximum) give none.
    const qint64 result = text->trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return result;
}

} // namespace kavrel
