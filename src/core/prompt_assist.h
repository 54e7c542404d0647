#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace kavrel {

/// Where the prompt assist takes its candidates from.
enum class _PromptAssistMode
{
    Idea,  ///< from a rough idea in words
    Image, ///< from a reference picture
};

/// How many candidates the prompt assist asks for and shows.
inline constexpr int kPromptCandidateCount = 3;

/// Pulls up to `limit` candidate prompts out of whatever shape a language model's answer takes: a
/// text (JSON inside it, or one candidate per listed line), a list, or an object holding them under
/// one of the usual keys. Texts come back trimmed, without empty ones and without repeats.
[[nodiscard]] QStringList parsePromptCandidates(const QJsonValue &value, int limit = kPromptCandidateCount);

/// The candidates of a text answer: JSON inside it when that gives any, nothing for JSON that gives
/// none, else its first `n` listed lines without their list markers, or the whole text when it has
/// fewer than `n` lines.
[[nodiscard]] QStringList _splitCandidateText(const QString &text, int n);
/// The JSON value in a text answer, also inside a fenced block or after a leading "json" word, or
/// between its outer braces or brackets; nothing when there is none.
[[nodiscard]] std::optional<QJsonValue> _tryDecodeCandidateJson(const QString &text);
/// Whether the text (inside a fence, when it has one) opens like a JSON answer of candidates.
[[nodiscard]] bool _looksLikeCandidateJson(const QString &text);

} // namespace kavrel
