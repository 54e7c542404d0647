#pragma once

#include "cli_session.h"

#include <QString>

namespace kavrel::cli {

/// What `prompts` asks for: candidates from an idea or from a picture (exactly one of the two).
struct PromptCommandOptions
{
    QString idea;
    QString imagePath;
    int count = 3; ///< how many of the candidates to print, 1 to 3
};

/// Asks the gateway for candidate prompts and prints each as one line of JSON text, in the order
/// the client holds them. The picture is prepared as the prompt assist prepares one. Failures and
/// an answer without usable candidates print the assist's message of the active skin.
QCoro::Task<int> promptCandidates(CliSession &session, PromptCommandOptions options);

} // namespace kavrel::cli
