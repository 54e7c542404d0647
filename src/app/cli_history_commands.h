#pragma once

#include "cli_session.h"

#include <optional>

namespace kavrel::cli {

/// What `history` lists: one page of the signed-in user's image history, with the same search
/// and filters as the history screen.
struct HistoryCommandOptions
{
    int page = 1;
    int pageSize = 10;
    QString query;
    std::optional<QString> status; ///< "success" or "failed"
    std::optional<QString> action; ///< "generate" or "edit"
};

/// The page sizes the history screen offers.
[[nodiscard]] bool isHistoryPageSize(int size);

/// Restores the sign-in and prints each record of the page as one line of compact JSON, in the
/// gateway's order; nothing else goes to standard output. A page past the end prints nothing.
QCoro::Task<int> listHistory(CliSession &session, HistoryCommandOptions options);

} // namespace kavrel::cli
