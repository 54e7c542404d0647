/*
 * Reduces an answer of unknown shape to a short list of texts. parsePromptCandidates() has
 * collect() walk arrays and objects, and each string found goes to _splitCandidateText(). That
 * function looks for JSON in the string and hands it back to parsePromptCandidates(), so JSON
 * packed as text inside JSON is opened too; a string without usable JSON is cut into lines. The
 * recursion ends because a string taken out of JSON is shorter than the text that held it.
 */
#include "prompt_assist.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace kavrel {

namespace {

// Patterns read blanks as Unicode does (the ideographic space included); digits stay ASCII.
constexpr auto kUnicode = QRegularExpression::UseUnicodePropertiesOption;

// Appends depth first and stops once `limit` texts are held. Numbers, booleans and null match no
// branch and add nothing.
void collect(const QJsonValue &value, int limit, QStringList &texts)
{
    if (texts.size() >= limit)
        return;
    if (value.isString()) {
        // Passes on only the room left: with a limit of 3 and two texts held, the string may add
        // one.
        texts += _splitCandidateText(value.toString(), limit - static_cast<int>(texts.size()));
    } else if (value.isArray()) {
        for (const QJsonValue &element : value.toArray()) {
            if (texts.size() >= limit)
                return;
            collect(element, limit, texts);
        }
    } else if (value.isObject()) {
        // This order, not the order in the answer, decides which texts come first and so which
        // survive the limit.
        static const QStringList keys{
            QStringLiteral("prompt"), QStringLiteral("text"),  QStringLiteral("content"), QStringLiteral("message"),
            QStringLiteral("candidates"), QStringLiteral("prompts"), QStringLiteral("data"),
            QStringLiteral("items"), QStringLiteral("results"), QStringLiteral("choices"), QStringLiteral("output")};
        const QJsonObject object = value.toObject();
        for (const QString &key : keys) {
            if (texts.size() >= limit)
                return;
            QJsonValue entry = object.value(key);
            if (entry.isUndefined() || entry.isNull())
                continue;
            // Handles the chat shape {"choices":[{"message":{"content":"..."}}]}. Without
            // "content" the entry becomes undefined and adds nothing.
            if (key == QLatin1String("message") && entry.isObject())
                entry = entry.toObject().value(QLatin1String("content"));
            collect(entry, limit, texts);
        }
    }
}

// Any JSON value, scalars included; nothing for a text that is not JSON.
std::optional<QJsonValue> decodeJson(const QString &text)
{
    QJsonParseError error{};
    const QByteArray utf8 = text.toUtf8();
    const QJsonDocument document = QJsonDocument::fromJson(utf8, &error);
    if (error.error == QJsonParseError::NoError)
        return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    // Brackets let a bare scalar parse: "a cat" in quotes becomes a list of one. The size check
    // refuses several values separated by commas, which are not one JSON value.
    const QJsonDocument wrapped = QJsonDocument::fromJson('[' + utf8 + ']', &error);
    if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
        return wrapped.array().at(0);
    return std::nullopt;
}

// The part from the first `open` to the last `close`, when the one comes before the other.
std::optional<QString> between(const QString &text, QChar open, QChar close)
{
    // For `Sure: {"a":1} done` this gives `{"a":1}`; for `} {` the first opening comes after the
    // last closing, so there is nothing.
    const qsizetype first = text.indexOf(open);
    const qsizetype last = text.lastIndexOf(close);
    if (first < 0 || last < 0 || first >= last)
        return std::nullopt;
    return text.mid(first, last - first + 1);
}

// The text without a fence of three backticks around it (with an optional word "json") and
// without a leading word "json".
QString unwrapped(const QString &text)
{
    // The result serves only the search for JSON. Plain text is split from the original, so a
    // prompt does not lose its first word here.
    QString body = text.trimmed();
    if (body.startsWith(QLatin1String("```"))) {
        static const QRegularExpression leadingFence(QStringLiteral("^```(?:json)?\\s*"),
                                                     kUnicode | QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression trailingFence(QStringLiteral("\\s*```$"), kUnicode);
        body = body.remove(leadingFence).remove(trailingFence).trimmed();
    }
    static const QRegularExpression leadingWord(QStringLiteral("^json\\s*"),
                                                kUnicode | QRegularExpression::CaseInsensitiveOption);
    return body.remove(leadingWord).trimmed();
}

} // namespace

QStringList parsePromptCandidates(const QJsonValue &value, int limit)
{
    QStringList collected;
    collect(value, limit, collected);
    QStringList candidates;
    for (const QString &text : std::as_const(collected)) {
        const QString trimmed = text.trimmed();
        if (trimmed.isEmpty() || candidates.contains(trimmed))
            continue;
        candidates.append(trimmed);
        if (candidates.size() >= limit)
            break;
    }
    return candidates;
}

QStringList _splitCandidateText(const QString &text, int n)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || n < 1)
        return {};
    if (const std::optional<QJsonValue> decoded = _tryDecodeCandidateJson(trimmed)) {
        const QStringList fromJson = parsePromptCandidates(*decoded, n);
        if (!fromJson.isEmpty())
            return fromJson;
    }
    // An answer such as `{"candidates":[]}` must not be shown as a prompt itself. Other JSON
    // without texts, such as the number 12, goes on and is kept as plain text.
    if (_looksLikeCandidateJson(trimmed))
        return {};

    static const QRegularExpression lineBreaks(QStringLiteral("[\\r\\n]+"));
    // "1. a cat" and "- a cat" both become "a cat", while "3 cats" keeps its number because no
    // list punctuation follows it.
    static const QRegularExpression marker(QStringLiteral("^\\s*(?:[-*]|[0-9]+[.)、])\\s*"), kUnicode);
    QStringList lines;
    for (const QString &line : trimmed.split(lineBreaks)) {
        const QString cleaned = QString(line).remove(marker).trimmed();
        if (!cleaned.isEmpty())
            lines.append(cleaned);
    }
    // With `n` = 3, two lines are taken as one prompt and returned whole, markers included; four
    // lines give the first three.
    if (lines.size() < n)
        return {trimmed};
    return lines.mid(0, n);
}

std::optional<QJsonValue> _tryDecodeCandidateJson(const QString &text)
{
    const QString body = unwrapped(text);
    // The order matters for `Here: [{"prompt":"a"},{"prompt":"b"}]`. The whole text fails, the
    // part between braces holds two values and is refused by decodeJson(), and the part between
    // brackets gives the list.
    for (const std::optional<QString> &part : {std::optional<QString>(body), between(body, u'{', u'}'),
                                               between(body, u'[', u']')}) {
        if (!part || part->trimmed().isEmpty())
            continue;
        if (std::optional<QJsonValue> value = decodeJson(*part))
            return value;
    }
    return std::nullopt;
}

bool _looksLikeCandidateJson(const QString &text)
{
    // A fenced block is looked at inside its fence: a fenced answer that fails to decode is no prompt either.
    const QString body = unwrapped(text);
    if (!body.startsWith(u'{') && !body.startsWith(u'['))
        return false;
    return body.contains(QLatin1String("\"candidates\"")) || body.contains(QLatin1String("\"prompts\"")) ||
           body.contains(QLatin1String("\"choices\""));
}

} // namespace kavrel
