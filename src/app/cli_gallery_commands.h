#pragma once

#include "cli_session.h"

#include <optional>

namespace kavrel::cli {

/// What `gallery` lists: one page of a gallery view, searched, filtered and sorted as the gallery
/// screen does it.
struct GalleryCommandOptions
{
    QString view = QStringLiteral("all");  ///< "all", "favorites", "liked" or "mine"
    QString query;
    QString sort = QStringLiteral("time"); ///< "time", "popular", "comments" or "downloads"
    std::optional<QString> action;         ///< "generate" or "edit"
    int page = 1;
    int pageSize = 12;
};

/// Restores the sign-in and prints each post of the page as one line of compact JSON, in the
/// gateway's order; nothing else goes to standard output. A page past the end prints nothing.
QCoro::Task<int> listGallery(CliSession &session, GalleryCommandOptions options);

} // namespace kavrel::cli
