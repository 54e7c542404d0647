#pragma once

#include "http_helpers.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <utility>

namespace kavrel::sim {

/// Rules for one text field of a JSON body.
struct TextRule
{
    bool required = true;
    int minLength = 0; ///< in characters (code points); 0 means no minimum
    int maxLength = 0; ///< 0 means no maximum
    QString pattern;   ///< a regular expression the value must match; empty means any
};

/// A required text of `minLength` to `maxLength` characters (0: no bound) matching `pattern` when given.
[[nodiscard]] inline TextRule requiredText(int minLength = 0, int maxLength = 0, QString pattern = {})
{
    return TextRule{true, minLength, maxLength, std::move(pattern)};
}

/// An optional text of at most `maxLength` characters (0: no bound).
[[nodiscard]] inline TextRule optionalText(int maxLength = 0)
{
    return TextRule{false, 0, maxLength, {}};
}

/// Reads a JSON object body field by field and collects every validation failure in the shape and
/// wording of the usual Python web framework (422 {"detail": [{"type", "loc", "msg", ...}]}), whose
/// English texts the client turns into its own messages.
class BodyFields final
{
public:
    explicit BodyFields(const QByteArray &body);
    /// Fields that did not come as JSON (the text parts of a form), as an object of texts.
    explicit BodyFields(QJsonObject fields);

    /// The text under `key`; the empty text when it is absent, null or failed a rule (the failure
    /// is recorded). An optional field that is absent or null is no failure.
    QString text(const QString &key, const TextRule &rule = {});
    /// Like text(), but the value must be one of `allowed`; absent or null gives `fallback`.
    QString choice(const QString &key, const QStringList &allowed, const QString &fallback);

    /// The whole number under `key`, given as a number or as a text of digits; `fallback` when it
    /// is absent or null. Outside `minimum` to `maximum` is a failure.
    int integer(const QString &key, int minimum, int maximum, int fallback);
    /// Records a required field that is absent where this reader cannot see it (a file part).
    void markMissing(const QString &key);

    /// True when the body and every field read so far passed.
    [[nodiscard]] bool ok() const { return m_errors.isEmpty(); }
    /// The 422 answer listing every failure.
    [[nodiscard]] SimResponse errorResponse() const;

private:
    void fail(const QString &type, const QJsonArray &loc, const QString &msg, const QJsonValue &input,
              const QJsonObject &ctx = {});

    QJsonObject m_object;
    bool m_bodyUsable = false;
    QJsonArray m_errors;
};

} // namespace kavrel::sim
