#pragma once

#include "json_body.h"

#include <QString>

#include <optional>

class QHttpMultiPart;

namespace kavrel {

/// A multipart/form-data body: the fields as text parts in their order (numbers in decimal), then,
/// when given, the local file `imagePath` as the file part "image" under its quoted name, typed by
/// its extension. Call it afresh for every send (a body is consumed by the reply that sends it).
/// Throws LocalError (without text) when the file cannot be opened.
[[nodiscard]] QHttpMultiPart *formDataParts(const OrderedFields &fields, const std::optional<QString> &imagePath);

} // namespace kavrel
