#pragma once

#include <QString>

namespace kavrel {

/// The two kinds of image work: text-to-image ("generate") and editing an image ("edit").
enum class ImageTaskKind { Generate, Edit };

/// "generate" or "edit", as the gateway and the stored request record name them.
[[nodiscard]] inline QString imageTaskKindValue(ImageTaskKind kind)
{
    return kind == ImageTaskKind::Edit ? QStringLiteral("edit") : QStringLiteral("generate");
}

} // namespace kavrel
