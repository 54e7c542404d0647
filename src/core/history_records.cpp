/*
 * Derives identity, state, search matches and display texts from single history records whose
 * fields may be missing. The functions read the record afresh on each call and build on one
 * another: the retry rule starts from the success test, and the mode label from the tier label.
 * Only the retention update at the end changes anything outside itself, the observable it is
 * given.
 */
#include "history_records.h"

#include "app_brand.h"
#include "image_capabilities.h"
#include "value_parsers.h"

#include <QRegularExpression>

namespace kavrel {

namespace {

QString trimmedText(const QJsonObject &record, QLatin1String key)
{
    return textOr(record.value(key)).trimmed();
}

qint64 intOrZero(const QJsonValue &value)
{
    return intFromText(value).value_or(0);
}

// Lower bounds are inclusive: 2048 gives "2K" and 2047 "1K", 3840 gives "4K" and 3839 "2K".
QString tierOf(qint64 longSide)
{
    if (longSide >= 3840)
        return QStringLiteral("4K");
    if (longSide < 2048)
        return QStringLiteral("1K");
    return QStringLiteral("2K");
}

// "1k", "2k" and "4k" as their labels; none for anything else.
std::optional<QString> namedTier(const QString &lower)
{
    if (lower == QLatin1String("1k") || lower == QLatin1String("2k") || lower == QLatin1String("4k"))
        return lower.toUpper();
    return std::nullopt;
}

} // namespace

QString _historyKey(const QJsonObject &record)
{
    if (const QString id = textOr(record.value(QLatin1String("id"))); !id.isEmpty())
        return id;
    if (const QString url = textOr(record.value(QLatin1String("url"))); !url.isEmpty())
        return url;
    // Last resort: records with neither id nor url share a key when these three values are equal.
    QStringList parts;
    for (const char *key : {"created_at", "image_index", "prompt"})
        parts << textOr(record.value(QLatin1String(key)), QStringLiteral("null"));
    return parts.join(u'-');
}

// A url wins over the status: a record that has one counts as successful whatever its status says.
bool _isSuccessful(const QJsonObject &record)
{
    return !trimmedText(record, QLatin1String("url")).isEmpty() ||
           textOr(record.value(QLatin1String("status"))) == QLatin1String("success");
}

bool _isPublished(const QJsonObject &record)
{
    return record.value(QLatin1String("is_published")) == QJsonValue(true) ||
           !trimmedText(record, QLatin1String("gallery_post_id")).isEmpty();
}

bool _canRetryFailedGenerate(const QJsonObject &record)
{
    return !_isSuccessful(record) && textOr(record.value(QLatin1String("action"))) == QLatin1String("generate");
}

bool _matchesQuery(const QJsonObject &record, const QString &lowerQuery)
{
    if (lowerQuery.isEmpty())
        return true;
    // The blank between fields lets a query span neighbours: "generate success" matches action
    // "generate" followed by status "success".
    QStringList fields;
    for (const char *key : {"prompt", "action", "status", "size", "quality", "background", "output_format",
                            "error_message", "created_at"})
        fields << textOr(record.value(QLatin1String(key))).toLower();
    return fields.join(u' ').contains(lowerQuery);
}

QString _qualityLabel(const QJsonObject &record)
{
    if (const QString label = trimmedText(record, QLatin1String("quality_mode_label")); !label.isEmpty())
        return label;

    // Measured pixels come before the "size" field. A missing side reads as 0, so the other one
    // decides; with both missing the maximum is 0 and the next source is tried.
    const qint64 longSide = std::max(intOrZero(record.value(QLatin1String("actual_width"))),
                                     intOrZero(record.value(QLatin1String("actual_height"))));
    if (longSide >= 1)
        return tierOf(longSide);

    const QString size = trimmedText(record, QLatin1String("size")).toLower();
    if (size == QLatin1String("auto"))
        return QStringLiteral("Auto");
    if (const std::optional<QString> tier = namedTier(size))
        return *tier;
    // The text is already lower-cased, so "1024X1536" matches as well; its larger side, 1536,
    // gives "1K".
    static const QRegularExpression dimensions(QStringLiteral("^(\\d+)[x*×](\\d+)$"));
    if (const QRegularExpressionMatch match = dimensions.match(size); match.hasMatch()) {
        // Digits beyond what fits in 64 bits read as 0 and fall through to the quality.
        const qint64 larger = std::max(match.captured(1).toLongLong(), match.captured(2).toLongLong());
        if (larger > 0)
            return tierOf(larger);
    }

    // Only a quality that is itself a tier name counts; a word such as "high" ends as "Auto".
    const QString quality = trimmedText(record, QLatin1String("quality")).toLower();
    return namedTier(quality).value_or(QStringLiteral("Auto"));
}

QString _qualityModeLabel(const QJsonObject &record)
{
    return _qualityLabel(record) + QStringLiteral("·") + imageModeLabelFromItem(record);
}

std::optional<QString> _formatDuration(const QJsonValue &durationMs)
{
    const std::optional<qint64> ms = intFromText(durationMs);
    if (!ms || *ms <= 0)
        return std::nullopt;
    if (*ms < 1000)
        return QString::number(*ms) + QStringLiteral("ms");
    const double seconds = double(*ms) / 1000.0;
    if (seconds >= 60) {
        // Whole minutes come from integer division: 75,500 ms gives 1 minute and leaves 15,500 ms,
        // shown as 15.5 seconds. Minutes never roll over into hours, so 3,600,000 ms reads as 60
        // minutes.
        const qint64 minutes = *ms / 60'000;
        const double rest = double(*ms - minutes * 60'000) / 1000.0;
        return QStringLiteral("%1 分 %2 秒").arg(minutes).arg(rest, 0, 'f', 1);
    }
    return QStringLiteral("%1 秒").arg(seconds, 0, 'f', 1);
}

QString _failureMessage(const QJsonObject &record, const AppBrand &brand)
{
    // The edit text says that one-tap retry is unavailable, in step with _canRetryFailedGenerate,
    // which accepts only "generate".
    if (textOr(record.value(QLatin1String("action"))) == QLatin1String("edit")) {
        return brand.recallVerb +
               QStringLiteral("未能稳定收束，这次回溯只留下残响。当前回廊没有归档原始底图，暂不支持一键回溯。");
    }
    return brand.materializeVerb + QStringLiteral("在成像前中断，") + brand.compendiumTab +
           QStringLiteral("已经记下这次尝试。稍后可以直接重新生成。");
}

void _updateRetentionIfPresent(Observable<QJsonObject> &retention, const QJsonValue &value)
{
    if (!value.isObject())
        return;
    const QJsonObject summary = value.toObject();
    // Both kinds are checked before the single set() below. Only the presence of "total" is
    // tested, so a null there still passes.
    for (const char *kind : {"generate", "edit"}) {
        const QJsonValue entry = summary.value(QLatin1String(kind));
        if (!entry.isObject() || !entry.toObject().contains(QLatin1String("total")))
            return;
    }
    retention.set(summary);
}

} // namespace kavrel
