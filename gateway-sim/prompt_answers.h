#pragma once

namespace kavrel::sim {

/// The shape a prompt-candidates answer takes. Language models answer in many shapes, so the
/// local gateway varies it on purpose, by a stable hash of the request unless a test forces one.
enum class PromptAnswerShape {
    ByRequest,    ///< chosen by the request's hash among the four below
    ObjectList,   ///< {"candidates": [...]}, one text more than asked
    BareList,     ///< [...] followed by a blank and a repeated entry
    FencedJson,   ///< {"choices": [{"message": {"content": "```json {\"prompts\": [...]} ```"}}]}
    NumberedText, ///< text/plain "1. …", "2) …", "3、…" lines
};

/// What a prompt-candidates answer holds.
enum class PromptAnswerContent {
    Candidates,      ///< distinct candidates
    RepeatInFirstThree, ///< the first candidate twice among the first three
    EmptyList,       ///< {"candidates": []}
    UndecodableJson, ///< text that opens like a JSON answer but does not decode
};

/// How the prompt routes answer, switched by tests (faults and delays go through the fault table).
struct PromptAnswers
{
    PromptAnswerShape shape = PromptAnswerShape::ByRequest;
    PromptAnswerContent content = PromptAnswerContent::Candidates;
};

} // namespace kavrel::sim
