#pragma once

#include "observable.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace kavrel {

struct AppBrand;

// Rules over the records of the user's image history, as the gateway lists them. Every key of a
// record is optional and read leniently.

/// The record's identity on this device: its "id", else its "url", else "created_at",
/// "image_index" and "prompt" joined with "-" (a missing one written as "null").
[[nodiscard]] QString _historyKey(const QJsonObject &record);
/// An image arrived: a non-blank "url", or "status" "success".
[[nodiscard]] bool _isSuccessful(const QJsonObject &record);
/// "is_published" is the JSON value true, or "gallery_post_id" is not blank.
[[nodiscard]] bool _isPublished(const QJsonObject &record);
/// A failed text-to-image record, which the gateway can run again.
[[nodiscard]] bool _canRetryFailedGenerate(const QJsonObject &record);
/// Whether the record's searchable fields, lower-cased and joined with blanks, contain
/// `lowerQuery` (already lower-cased; empty matches everything).
[[nodiscard]] bool _matchesQuery(const QJsonObject &record, const QString &lowerQuery);
/// The resolution tier of a result: its own label, else from its pixel size, its "size" or its
/// "quality" ("1K", "2K", "4K" or "Auto").
[[nodiscard]] QString _qualityLabel(const QJsonObject &record);
/// The tier and the image mode, e.g. "2K·VIP".
[[nodiscard]] QString _qualityModeLabel(const QJsonObject &record);
/// The generation time of "duration_ms": "850ms", "12.3 秒", "1 分 15.5 秒"; none when it is
/// missing or not above zero.
[[nodiscard]] std::optional<QString> _formatDuration(const QJsonValue &durationMs);
/// What a failed record says about itself, in the skin's words.
[[nodiscard]] QString _failureMessage(const QJsonObject &record, const AppBrand &brand);
/// Stores `value` as the retention summary only when it is a full one ("generate" and "edit"
/// both objects holding "total"); anything else leaves the stored summary alone.
void _updateRetentionIfPresent(Observable<QJsonObject> &retention, const QJsonValue &value);

} // namespace kavrel
