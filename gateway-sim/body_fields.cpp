/*
 * Turns a request body into checked values and gathers the failures of all fields instead of
 * stopping at the first. The byte constructor marks the body usable only when it parses to a JSON
 * object; otherwise it records one error, and the readers return at once without adding a
 * "missing" entry per field. On a usable body each reader looks up its key, and a broken rule adds
 * an entry through fail() and yields an empty text or the fallback. A route therefore reads all
 * its fields first, then asks ok(), and uses the values only if that is true.
 */
#include "body_fields.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace kavrel::sim {

namespace {

// Counts code points, not UTF-16 units: an emoji outside the basic plane takes two units in a
// QString but is one character here.
qsizetype characterCount(const QString &text)
{
    return text.toUcs4().size();
}

// Three values give "'a', 'b' or 'c'", a single one just "'a'", and an empty list an empty text.
QString quotedList(const QStringList &values)
{
    QStringList quoted;
    for (const QString &value : values)
        quoted.append(u'\'' + value + u'\'');
    if (quoted.size() <= 1)
        return quoted.join(QString());
    const QString last = quoted.takeLast();
    return quoted.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

} // namespace

BodyFields::BodyFields(const QByteArray &body)
{
    // Tested before parsing, so a blank body is reported as missing and not as broken JSON.
    if (body.trimmed().isEmpty()) {
        fail(QStringLiteral("missing"), QJsonArray{QStringLiteral("body")}, QStringLiteral("Field required"),
             QJsonValue::Null);
        return;
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        // The second element of the location is the offset at which parsing failed, where field
        // errors have the field's name.
        fail(QStringLiteral("json_invalid"), QJsonArray{QStringLiteral("body"), error.offset},
             QStringLiteral("JSON decode error"), QJsonObject{},
             QJsonObject{{QStringLiteral("error"), error.errorString()}});
        return;
    }
    if (!document.isObject()) {
        fail(QStringLiteral("model_attributes_type"), QJsonArray{QStringLiteral("body")},
             QStringLiteral("Input should be a valid dictionary or object to extract fields from"),
             document.array());
        return;
    }
    m_object = document.object();
    m_bodyUsable = true;
}

BodyFields::BodyFields(QJsonObject fields) : m_object(std::move(fields)), m_bodyUsable(true) {}

void BodyFields::fail(const QString &type, const QJsonArray &loc, const QString &msg, const QJsonValue &input,
                      const QJsonObject &ctx)
{
    QJsonObject entry{{QStringLiteral("type"), type},
                      {QStringLiteral("loc"), loc},
                      {QStringLiteral("msg"), msg},
                      {QStringLiteral("input"), input}};
    // The entry has a "ctx" key only when there are details to give, such as the limit that was
    // broken.
    if (!ctx.isEmpty())
        entry.insert(QStringLiteral("ctx"), ctx);
    m_errors.append(entry);
}

QString BodyFields::text(const QString &key, const TextRule &rule)
{
    if (!m_bodyUsable)
        return {};
    const QJsonArray loc{QStringLiteral("body"), key};
    const QJsonValue value = m_object.value(key);
    // Absent and null differ only for a required field: absent is "missing", null is a value of
    // the wrong type. For an optional field both give an empty text without an error.
    if (value.isUndefined() || value.isNull()) {
        if (rule.required && value.isUndefined())
            fail(QStringLiteral("missing"), loc, QStringLiteral("Field required"), QJsonValue::Null);
        else if (rule.required)
            fail(QStringLiteral("string_type"), loc, QStringLiteral("Input should be a valid string"), value);
        return {};
    }
    if (!value.isString()) {
        fail(QStringLiteral("string_type"), loc, QStringLiteral("Input should be a valid string"), value);
        return {};
    }

    const QString text = value.toString();
    const qsizetype length = characterCount(text);
    // Length comes before pattern and each failure returns, so a field adds at most one error per
    // read.
    if (rule.minLength > 0 && length < rule.minLength) {
        fail(QStringLiteral("string_too_short"), loc,
             QStringLiteral("String should have at least %1 characters").arg(rule.minLength), text,
             QJsonObject{{QStringLiteral("min_length"), rule.minLength}});
        return {};
    }
    if (rule.maxLength > 0 && length > rule.maxLength) {
        fail(QStringLiteral("string_too_long"), loc,
             QStringLiteral("String should have at most %1 characters").arg(rule.maxLength), text,
             QJsonObject{{QStringLiteral("max_length"), rule.maxLength}});
        return {};
    }
    // The pattern may match anywhere in the text. A rule for the whole value has to bring its own
    // "^" and "$", as kUsernamePattern does.
    if (!rule.pattern.isEmpty() && !QRegularExpression(rule.pattern).match(text).hasMatch()) {
        fail(QStringLiteral("string_pattern_mismatch"), loc,
             QStringLiteral("String should match pattern '%1'").arg(rule.pattern), text,
             QJsonObject{{QStringLiteral("pattern"), rule.pattern}});
        return {};
    }
    return text;
}

QString BodyFields::choice(const QString &key, const QStringList &allowed, const QString &fallback)
{
    if (!m_bodyUsable)
        return fallback;
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    // Exact, case-sensitive comparison: "High" does not pass for "high".
    if (value.isString() && allowed.contains(value.toString()))
        return value.toString();
    fail(QStringLiteral("literal_error"), QJsonArray{QStringLiteral("body"), key},
         QStringLiteral("Input should be %1").arg(quotedList(allowed)), value,
         QJsonObject{{QStringLiteral("expected"), quotedList(allowed)}});
    return fallback;
}

int BodyFields::integer(const QString &key, int minimum, int maximum, int fallback)
{
    if (!m_bodyUsable)
        return fallback;
    const QJsonArray loc{QStringLiteral("body"), key};
    const QJsonValue value = m_object.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;

    bool whole = false;
    qint64 number = 0;
    if (value.isDouble()) {
        // 3.0 counts as whole and 3.5 does not. With bounds 1 to 100, 1e300 is clamped to 101 and
        // -1e300 to 0, so each still fails on its own side.
        const double d = value.toDouble();
        whole = d == std::trunc(d);
        // A whole number beyond qint64 (1e300) cannot be converted; just outside the bounds it
        // fails the same range check.
        number = whole ? qint64(std::clamp(d, double(minimum) - 1, double(maximum) + 1)) : 0;
    } else if (value.isString()) {
        // " 7 " is read as 7. "7.0", an empty text and digits too large for 64 bits leave `whole`
        // false.
        number = value.toString().trimmed().toLongLong(&whole);
        if (!whole) {
            fail(QStringLiteral("int_parsing"), loc,
                 QStringLiteral("Input should be a valid integer, unable to parse string as an integer"), value);
            return fallback;
        }
    }
    // Reached by fractions and by values that are neither number nor text, such as true or a list.
    if (!whole) {
        fail(QStringLiteral("int_type"), loc, QStringLiteral("Input should be a valid integer"), value);
        return fallback;
    }
    if (number < minimum) {
        fail(QStringLiteral("greater_than_equal"), loc,
             QStringLiteral("Input should be greater than or equal to %1").arg(minimum), value,
             QJsonObject{{QStringLiteral("ge"), minimum}});
        return fallback;
    }
    if (number > maximum) {
        fail(QStringLiteral("less_than_equal"), loc,
             QStringLiteral("Input should be less than or equal to %1").arg(maximum), value,
             QJsonObject{{QStringLiteral("le"), maximum}});
        return fallback;
    }
    // The cast loses nothing, because the number now lies between two int bounds.
    return int(number);
}

// Looks at neither m_object nor m_bodyUsable: each call adds an error, so the caller must already
// know that the field is absent.
void BodyFields::markMissing(const QString &key)
{
    fail(QStringLiteral("missing"), QJsonArray{QStringLiteral("body"), key}, QStringLiteral("Field required"),
         QJsonValue::Null);
}

SimResponse BodyFields::errorResponse() const
{
    return jsonResponse(QJsonObject{{QStringLiteral("detail"), m_errors}}, 422);
}

} // namespace kavrel::sim
