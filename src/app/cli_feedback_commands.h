#pragma once

#include "cli_session.h"

#include <optional>

namespace kavrel::cli {

/// What `feedback send TEXT` sends: the title (the text's first line, trimmed and cut at 80
/// characters) and the content (the whole text, trimmed), as type "feedback" and category
/// "feature", the compose screen's defaults.
struct FeedbackSubmission
{
    QString title;
    QString content;
};

/// The submission of TEXT, or none when TEXT is blank or longer than 1200 characters (a usage error).
[[nodiscard]] std::optional<FeedbackSubmission> feedbackSubmission(const QString &text);

/// Sends the submission unless the compose screen's checks refuse it (then exit 1, nothing sent);
/// restores the sign-in first. Prints the created record as one line of compact JSON.
QCoro::Task<int> sendFeedback(CliSession &session, FeedbackSubmission submission);

/// Restores the sign-in and prints every page of the user's submissions, one line of compact JSON
/// each, newest first as the gateway orders them.
QCoro::Task<int> listFeedback(CliSession &session);

} // namespace kavrel::cli
