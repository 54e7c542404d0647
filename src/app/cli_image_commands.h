#pragma once

#include "cli_session.h"
#include "image_capabilities.h"
#include "image_task_kind.h"

#include <QString>

#include <optional>

namespace kavrel::cli {

/// The options of `generate` and `edit` as given on the command line. Those left out resolve as
/// the creation screens resolve them with their default choices.
struct ImageCommandOptions
{
    ImageTaskKind kind = ImageTaskKind::Generate;
    QString prompt;
    QString imagePath; ///< the picture to edit
    std::optional<int> count;
    std::optional<QString> size;
    std::optional<QString> quality;
    std::optional<QString> background;
    QString outputFormat = QStringLiteral("png");
    std::optional<ImageMode> mode;
    QString outDir; ///< empty: results are not downloaded
};

/// Runs one creation task through the task holder of its kind and prints each result as one line
/// of compact JSON (with "file" when downloaded into `outDir`). The task's notice goes to standard
/// error. Exit 0 when at least one image came back.
QCoro::Task<int> createImages(CliSession &session, ImageCommandOptions options);
/// Prints the signed-in user's pending image request record as one line of JSON, or nothing.
QCoro::Task<int> showPendingImageRequest(CliSession &session);
/// Resumes the signed-in user's pending image request and prints its results like createImages;
/// prints nothing when there is none.
QCoro::Task<int> resumeImageRequest(CliSession &session, QString outDir);

} // namespace kavrel::cli
