#pragma once

#include "json_body.h"
#include "multipart_form.h"

#include <QString>

#include <optional>

namespace kavrel {

/// A multipart/form-data body: the fields as text parts in their order (numbers in decimal), then,
/// when given, the local file `imagePath` as the file part `fileField` under its quoted name, typed by
/// its extension. Call it for every send, so that every send reads the file afresh.
/// Throws LocalError (without text) when the file cannot be read.
[[nodiscard]] MultipartForm formDataParts(const OrderedFields &fields, const std::optional<QString> &imagePath,
                                          const QString &fileField = QStringLiteral("image"));

} // namespace kavrel
