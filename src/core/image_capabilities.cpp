/*
 * Turns the gateway's loosely typed JSON into typed image options, modes and quotas, and picks
 * sizes, aspect ratios and modes from them. Small readers in the anonymous namespace take text,
 * lists and "WxH" sizes apart, and both fromJson functions are built on them. The option lists
 * from ImageCapabilities::fromJson or builtIn() then feed the size functions, which sort sizes
 * into tiers by their longer side and compare shapes as reduced ratios. Missing values get
 * defaults, but a value that should be a list and is something else throws LocalError out of the
 * whole parse. The state shared between calls is constant: static tables and one compiled pattern.
 */
#include "image_capabilities.h"

#include "gateway_exception.h"
#include "value_parsers.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace kavrel {

namespace {

// Trimming and lowercasing let the callers compare against lowercase literals, so " VIP " reads as
// "vip". A literal with a capital letter would not match this result.
QString lowered(const QJsonValue &value)
{
    return textOr(value).trimmed().toLower();
}

// Reads a list that may be absent; anything present but not a list makes the answer unusable.
QJsonArray listOrEmpty(const QJsonObject &json, const QString &key)
{
    // Undefined means the key is absent; that and an explicit null both give an empty list, which
    // the callers take as "use the defaults". A string, number or object throws instead of passing
    // for an empty list.
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isArray())
        throw LocalError(QString());
    return value.toArray();
}

// Width and height of a text of the "WxH" form, as it is (a capital X does not match); none for
// any other form (or a size too big to read).
std::optional<std::pair<qint64, qint64>> widthByHeight(const QString &text)
{
    // Anchored at both ends, so "1024x1536 HD" is not taken as a size. Being static, the pattern
    // is built once and reused for each size that is compared.
    static const QRegularExpression form(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern admits digit runs of any length, so the conversion can still overflow 64 bits;
    // the flags turn that into "no size" instead of a zero width or height.
    bool widthOk = false;
    bool heightOk = false;
    const qint64 width = match.captured(1).toLongLong(&widthOk);
    const qint64 height = match.captured(2).toLongLong(&heightOk);
    if (!widthOk || !heightOk)
        return std::nullopt;
    return std::pair{width, height};
}

// Width and height of a size value for the size arithmetic, which ignores blanks around it and case.
std::optional<std::pair<qint64, qint64>> dimensions(const QString &value)
{
    return widthByHeight(value.trimmed().toLower());
}

// Divides both sides by their greatest common divisor: 1536x1024 has 512 and gives "3:2",
// 4096x2304 has 256 and gives "16:9". The match is exact, so 1000x563 does not count as 16:9.
// Empty for "auto", for other text and when a side is zero; callers use the empty text as "has no
// ratio".
QString ratioOf(const QString &value)
{
    const auto size = dimensions(value);
    if (!size || size->first <= 0 || size->second <= 0)
        return {};
    const qint64 divisor = std::gcd(size->first, size->second);
    return QString::number(size->first / divisor) + u':' + QString::number(size->second / divisor);
}

// Sorts by the longer side alone, so 1536x1024 is OneK, 2048x1152 is TwoK and 3840x2160 is FourK.
// TwoK takes exactly 2048; a longer side from 2049 to 3839 belongs to no tier. Text that is not a
// size is in none of the numeric tiers.
bool inTier(const QString &value, ImageResolutionTier tier)
{
    if (tier == ImageResolutionTier::Auto)
        return value == QLatin1String("auto");
    const auto size = dimensions(value);
    if (!size)
        return false;
    const qint64 longer = std::max(size->first, size->second);
    // Auto was answered above; its case stays so that the switch names each tier.
    switch (tier) {
    case ImageResolutionTier::OneK:
        return longer > 0 && longer < 2048;
    case ImageResolutionTier::TwoK:
        return longer == 2048;
    case ImageResolutionTier::FourK:
        return longer >= 3840;
    case ImageResolutionTier::Auto:
        break;
    }
    return false;
}

// An "auto" entry wins wherever it stands in the list, then the first entry. An empty list still
// gives "auto", so callers get a usable value.
QString firstSizeValue(const QList<ImageOption> &sizes)
{
    for (const ImageOption &size : sizes) {
        if (size.value == QLatin1String("auto"))
            return size.value;
    }
    return sizes.isEmpty() ? QStringLiteral("auto") : sizes.first().value;
}

// The label shown for a size: "1024 × 1536" for a trimmed value of the "WxH" form ("1024X1536" is
// not of that form and is shown as the gateway labels it, or as it is).
QString sizeLabel(const QString &value, const QString &gatewayLabel)
{
    if (const auto size = widthByHeight(value.trimmed()))
        return QString::number(size->first) + QStringLiteral(" × ") + QString::number(size->second);
    return gatewayLabel.trimmed().isEmpty() ? value : gatewayLabel;
}

// Accepts two shapes of entry: an object with "value" and "label", or a bare value, which has no
// label of its own. Entries without a value are dropped, while order and duplicates stay as sent.
QList<ImageOption> optionList(const QJsonArray &items)
{
    QList<ImageOption> options;
    for (const QJsonValue &item : items) {
        QString value;
        QString label;
        if (item.isObject()) {
            value = textOr(item.toObject().value(QLatin1String("value")));
            label = textOr(item.toObject().value(QLatin1String("label")));
        } else {
            value = textOr(item);
        }
        if (value.isEmpty())
            continue;
        // The value is stored untrimmed, as the gateway sent it; blanks are ignored just for the
        // label and the size arithmetic.
        options.append({value, sizeLabel(value, label)});
    }
    return options;
}

// An empty result means the whole table is offered. Otherwise the gateway decides which values
// appear and in what order, and the table supplies the labels of values it knows; an unknown value
// keeps the label from optionList.
QList<ImageOption> labelledOptionList(const QJsonArray &items, const QList<ImageOption> &table)
{
    QList<ImageOption> options = optionList(items);
    if (options.isEmpty())
        return table;
    for (ImageOption &option : options) {
        for (const ImageOption &row : table) {
            if (row.value == option.value)
                option.label = row.label;
        }
    }
    return options;
}

ImageActionOptions actionOptions(const QJsonValue &entry, int maxImages)
{
    // An entry that is missing or not an object becomes an empty object here. Its sizes are then
    // empty, while qualities and backgrounds fall back to their tables.
    const QJsonObject json = entry.toObject();
    ImageActionOptions options;
    options.sizes = optionList(listOrEmpty(json, QStringLiteral("sizes")));
    options.qualities = labelledOptionList(listOrEmpty(json, QStringLiteral("qualities")), imageQualityTable());
    options.backgrounds = labelledOptionList(listOrEmpty(json, QStringLiteral("backgrounds")), imageBackgroundTable());
    options.maxImagesPerRequest = maxImages;
    return options;
}

// Gives the preferred value when it is offered, otherwise the first option. With no options it
// returns the preferred value unchecked, so the result is not blank.
QString preferredOr(const QList<ImageOption> &options, const QString &preferred)
{
    for (const ImageOption &option : options) {
        if (option.value == preferred)
            return preferred;
    }
    return options.isEmpty() ? preferred : options.first().value;
}

// The count range of the screens runs from 1 to this limit, so a limit below 1 (which would
// invert that range) counts as 1.
int maxImagesFrom(const QJsonValue &value)
{
    // A value that gives no number counts as 6, the limit builtIn() uses too. The clamp works on
    // 64 bits and must come before the cast to int, or a huge number could wrap to a small or
    // negative limit.
    const std::optional<qint64> parsed = intFromText(value);
    if (!parsed)
        return 6;
    // One entry per image in the settings panel: a huge limit would freeze the window.
    return int(std::clamp<qint64>(*parsed, 1, kMaxImagesPerRequestCap));
}

} // namespace

// Gives the spellings that normalizeImageMode and ImageModeCapabilities::fromJson read back;
// change them together.
QString imageModeValue(ImageMode mode)
{
    return mode == ImageMode::Vip ? QStringLiteral("vip") : QStringLiteral("general");
}

// Accepts the English and Chinese spellings after lowercasing, which is why the literal is "vip模式"
// and not "VIP模式". Other text gives none instead of a default, so callers can go on to their next
// source.
std::optional<ImageMode> normalizeImageMode(const QJsonValue &value)
{
    const QString text = lowered(value);
    if (text == QLatin1String("vip") || text == QStringLiteral("vip模式"))
        return ImageMode::Vip;
    if (text == QLatin1String("general") || text == QLatin1String("normal") || text == QStringLiteral("一般") ||
        text == QStringLiteral("一般模式"))
        return ImageMode::General;
    return std::nullopt;
}

std::optional<ImageMode> imageModeFromUser(const std::optional<QJsonObject> &user)
{
    if (!user)
        return std::nullopt;
    // The order is the precedence: the first key with a readable mode wins. A blank or unknown
    // "effective_image_mode" does not end the search; "image_mode_override" is tried next.
    for (const char *key : {"effective_image_mode", "image_mode_override", "image_mode"}) {
        if (const auto mode = normalizeImageMode(user->value(QLatin1String(key))))
            return mode;
    }
    return std::nullopt;
}

// Goes from the most explicit source to the weakest: the mode field, its label, then the model
// name. An item that matches nothing counts as Vip.
ImageMode imageModeFromItem(const QJsonObject &item)
{
    if (const auto mode = normalizeImageMode(item.value(QLatin1String("image_mode"))))
        return *mode;
    if (const auto mode = normalizeImageMode(item.value(QLatin1String("image_mode_label"))))
        return *mode;
    const QString model = textOr(item.value(QLatin1String("model_name")));
    // The prefixes are tested before the "codex-gpt-image" search, so a name such as
    // "VIP模式:codex-gpt-image" stays Vip.
    if (model.startsWith(QStringLiteral("一般模式:")))
        return ImageMode::General;
    if (model.startsWith(QStringLiteral("VIP模式:")))
        return ImageMode::Vip;
    if (model.contains(QLatin1String("codex-gpt-image")))
        return ImageMode::General;
    return ImageMode::Vip;
}

QString imageModeLabelFromItem(const QJsonObject &item)
{
    // A label that is exactly one of the two display texts is shown as it is, even before
    // "image_mode" is looked at. Other spellings go through imageModeFromItem, so "vip模式" is shown
    // as "VIP".
    const QString label = textOr(item.value(QLatin1String("image_mode_label"))).trimmed();
    if (label == QLatin1String("VIP") || label == QStringLiteral("一般"))
        return label;
    return imageModeFromItem(item) == ImageMode::General ? QStringLiteral("一般") : QStringLiteral("VIP");
}

// "high" when offered, otherwise the first quality in the list's order.
QString ImageActionOptions::defaultQuality() const
{
    return preferredOr(qualities, QStringLiteral("high"));
}

QString ImageActionOptions::defaultBackground() const
{
    return preferredOr(backgrounds, QStringLiteral("auto"));
}

ImageModeCapabilities ImageModeCapabilities::fromJson(const QJsonObject &json)
{
    ImageModeCapabilities modes;
    // Emptied first so that entries of a default-built object do not mix with what the gateway
    // allows.
    modes.allowed.clear();
    for (const QJsonValue &entry : listOrEmpty(json, QStringLiteral("allowed"))) {
        // Stricter than normalizeImageMode: just "vip" and "general" count here, and other entries
        // are skipped. Repeats are dropped, so `allowed` holds at most one entry per mode, in the
        // gateway's order.
        const QString text = lowered(entry);
        const std::optional<ImageMode> mode = text == QLatin1String("vip")       ? std::optional(ImageMode::Vip)
                                              : text == QLatin1String("general") ? std::optional(ImageMode::General)
                                                                                 : std::nullopt;
        if (mode && !modes.allowed.contains(*mode))
            modes.allowed.append(*mode);
    }
    // Vip when the list allows it, otherwise General. It stands in for an unreadable "current" and
    // also fills an empty `allowed`, so that list ends with at least one mode: an empty JSON
    // object gives General alone.
    const ImageMode fallback = modes.allowed.contains(ImageMode::Vip) ? ImageMode::Vip : ImageMode::General;
    const QString current = lowered(json.value(QLatin1String("current")));
    modes.current = current == QLatin1String("vip")       ? ImageMode::Vip
                    : current == QLatin1String("general") ? ImageMode::General
                                                          : fallback;
    if (modes.allowed.isEmpty())
        modes.allowed.append(fallback);

    bool ok = false;
    const double multiplier = textOr(json.value(QLatin1String("vip_quota_multiplier"))).trimmed().toDouble(&ok);
    modes.vipQuotaMultiplier = ok && std::isfinite(multiplier) && multiplier > 0 ? multiplier : 0.5;
    const std::optional<qint64> vipPrice = intFromText(json.value(QLatin1String("vip_quota_per_image")));
    // A price below 1 is not stored, which leaves effectiveVipQuotaPerImage to work from the
    // multiplier. The general price has no such second source and becomes 1. Both are cut to the
    // int maximum before the cast.
    if (vipPrice && *vipPrice >= 1)
        modes.vipQuotaPerImage = int(std::min<qint64>(*vipPrice, std::numeric_limits<int>::max()));
    const std::optional<qint64> generalPrice = intFromText(json.value(QLatin1String("general_quota_per_image")));
    modes.generalQuotaPerImage =
        generalPrice && *generalPrice >= 1 ? int(std::min<qint64>(*generalPrice, std::numeric_limits<int>::max())) : 1;
    return modes;
}

bool ImageModeCapabilities::canSwitch() const
{
    return allowed.contains(ImageMode::Vip) && allowed.contains(ImageMode::General);
}

int ImageModeCapabilities::effectiveVipQuotaPerImage() const
{
    if (vipQuotaPerImage)
        return *vipQuotaPerImage;
    // Held to what an int holds, as the fixed prices are: the gateway may send any multiplier.
    return int(std::min(std::ceil(vipQuotaMultiplier * 2), double(std::numeric_limits<int>::max())));
}

// One decimal, with a trailing ".0" removed: 2.0 gives "2" and 1.5 gives "1.5". A multiplier that
// is not positive, which fromJson does not store, is shown as "1".
QString ImageModeCapabilities::vipMultiplierLabel() const
{
    QString label = QString::number(vipQuotaMultiplier > 0 ? vipQuotaMultiplier : 1.0, 'f', 1);
    if (label.endsWith(QLatin1String(".0")))
        label.chop(2);
    return label;
}

// Generate and edit share the one image limit, which sits beside "profile" in the JSON and not
// inside it. Output formats come from the local table and are not read from the gateway.
ImageCapabilities ImageCapabilities::fromJson(const QJsonObject &json)
{
    const QJsonObject profile = json.value(QLatin1String("profile")).toObject();
    const int maxImages = maxImagesFrom(json.value(QLatin1String("max_images_per_request")));
    ImageCapabilities capabilities;
    capabilities.generate = actionOptions(profile.value(QLatin1String("generate")), maxImages);
    capabilities.edit = actionOptions(profile.value(QLatin1String("edit")), maxImages);
    capabilities.outputFormats = imageOutputFormats();
    capabilities.imageModes = ImageModeCapabilities::fromJson(json.value(QLatin1String("image_modes")).toObject());
    return capabilities;
}

ImageCapabilities ImageCapabilities::builtIn()
{
    // The order matters: the edit list below is cut by position. Its nine entries are "auto", the
    // seven sizes under 2048 and 2048x2048, so a size inserted near the front would push another
    // out.
    static const QStringList sizeValues{
        "1024x1024", "1024x768",  "768x1024",  "1024x576",  "576x1024",  "1536x1024", "1024x1536",
        "2048x2048", "2048x1152", "1152x2048", "2048x1536", "1536x2048", "3840x2160", "2160x3840",
        "4096x2304", "2304x4096", "4096x3072", "3072x4096", "4096x4096"};
    QList<ImageOption> sizes{{QStringLiteral("auto"), QStringLiteral("自动")}};
    for (const QString &value : sizeValues)
        sizes.append({value, sizeLabel(value, {})});

    ImageCapabilities capabilities;
    capabilities.generate = {sizes, imageQualityTable(), imageBackgroundTable(), 6};
    // Editing keeps to sizes up to 2K: the source image bounds what an edit can usefully produce.
    capabilities.edit = {sizes.mid(0, 9), imageQualityTable(), imageBackgroundTable(), 6};
    capabilities.outputFormats = imageOutputFormats();
    return capabilities;
}

const QList<std::pair<ImageResolutionTier, ImageOption>> &imageResolutionTiers()
{
    static const QList<std::pair<ImageResolutionTier, ImageOption>> table{
        {ImageResolutionTier::Auto, {QStringLiteral("auto"), QStringLiteral("自动")}},
        {ImageResolutionTier::OneK, {QStringLiteral("1k"), QStringLiteral("1K")}},
        {ImageResolutionTier::TwoK, {QStringLiteral("2k"), QStringLiteral("2K")}},
        {ImageResolutionTier::FourK, {QStringLiteral("4k"), QStringLiteral("4K")}}};
    return table;
}

// The values must be fully reduced, because they are compared as text with what ratioOf returns; a
// row written "8:6" would match no size.
const QList<std::pair<ImageAspectRatioOption, ImageOption>> &imageAspectRatioOptions()
{
    static const QList<std::pair<ImageAspectRatioOption, ImageOption>> table{
        {ImageAspectRatioOption::Auto, {QStringLiteral("auto"), QStringLiteral("自动")}},
        {ImageAspectRatioOption::Square, {QStringLiteral("1:1"), QStringLiteral("1:1 方图")}},
        {ImageAspectRatioOption::Landscape4x3, {QStringLiteral("4:3"), QStringLiteral("4:3 横图")}},
        {ImageAspectRatioOption::Portrait3x4, {QStringLiteral("3:4"), QStringLiteral("3:4 竖图")}},
        {ImageAspectRatioOption::Wide16x9, {QStringLiteral("16:9"), QStringLiteral("16:9 横图")}},
        {ImageAspectRatioOption::Tall9x16, {QStringLiteral("9:16"), QStringLiteral("9:16 竖图")}}};
    return table;
}

// Auto gives "auto", which equals no ratioOf result, so a search for it finds nothing and the
// caller moves on to its next choice.
QString aspectRatioValue(ImageAspectRatioOption aspect)
{
    for (const auto &[option, row] : imageAspectRatioOptions()) {
        if (option == aspect)
            return row.value;
    }
    return {};
}

// Serves both as the list offered when the gateway names no qualities and as the source of labels
// for those it does name.
const QList<ImageOption> &imageQualityTable()
{
    static const QList<ImageOption> table{{QStringLiteral("auto"), QStringLiteral("自动")},
                                          {QStringLiteral("low"), QStringLiteral("低")},
                                          {QStringLiteral("medium"), QStringLiteral("中")},
                                          {QStringLiteral("high"), QStringLiteral("高")}};
    return table;
}

const QList<ImageOption> &imageBackgroundTable()
{
    static const QList<ImageOption> table{{QStringLiteral("auto"), QStringLiteral("自动")},
                                          {QStringLiteral("opaque"), QStringLiteral("不透明")},
                                          {QStringLiteral("transparent"), QStringLiteral("透明")}};
    return table;
}

const QList<ImageOption> &imageOutputFormats()
{
    static const QList<ImageOption> table{{QStringLiteral("png"), QStringLiteral("PNG")},
                                          {QStringLiteral("jpeg"), QStringLiteral("JPEG")},
                                          {QStringLiteral("webp"), QStringLiteral("WebP")}};
    return table;
}

// Reduces a tier to one size per aspect ratio, the first in list order. For FourK, the built-in
// sizes give 4096x4096, 4096x3072, 3072x4096, 3840x2160 and 2160x3840; 4096x2304 is left out
// because 3840x2160 is already 16:9.
QList<ImageOption> filterSizeOptionsByResolution(const QList<ImageOption> &sizes, ImageResolutionTier tier)
{
    QList<ImageOption> members;
    for (const ImageOption &size : sizes) {
        const bool member = tier == ImageResolutionTier::Auto ? size.value.trimmed().toLower() == QLatin1String("auto")
                                                              : inTier(size.value, tier);
        if (member)
            members.append(size);
    }
    // A tier without members still offers something: Auto shows the first size, and the other
    // tiers show the sizes of other tiers, leaving out "auto".
    if (members.isEmpty()) {
        if (tier == ImageResolutionTier::Auto)
            return sizes.mid(0, 1);
        for (const ImageOption &size : sizes) {
            if (size.value != QLatin1String("auto"))
                members.append(size);
        }
    }

    // The common ratios come first in this fixed order, then the others as they were met (3:2 from
    // 1536x1024, for example), then values without a ratio.
    static const QStringList commonRatios{"1:1", "4:3", "3:4", "16:9", "9:16"};
    QStringList ratiosSeen;
    QList<ImageOption> firstOfRatio; // parallel to ratiosSeen
    QList<ImageOption> withoutRatio;
    for (const ImageOption &size : std::as_const(members)) {
        const QString ratio = ratioOf(size.value);
        if (ratio.isEmpty()) {
            withoutRatio.append(size);
        } else if (!ratiosSeen.contains(ratio)) {
            ratiosSeen.append(ratio);
            firstOfRatio.append(size);
        }
    }
    QList<ImageOption> result;
    for (const QString &ratio : commonRatios) {
        const qsizetype at = ratiosSeen.indexOf(ratio);
        if (at >= 0)
            result.append(firstOfRatio.at(at));
    }
    for (qsizetype i = 0; i < ratiosSeen.size(); ++i) {
        if (!commonRatios.contains(ratiosSeen.at(i)))
            result.append(firstOfRatio.at(i));
    }
    return result + withoutRatio;
}

QString defaultSizeForResolution(const QList<ImageOption> &sizes, ImageResolutionTier tier, const QString &fallback,
                                 ImageAspectRatioOption preferredRatio)
{
    // Members of the tier alone, without the wider substitute list that
    // filterSizeOptionsByResolution uses; an empty tier gives the caller's fallback.
    QList<ImageOption> strict;
    for (const ImageOption &size : sizes) {
        if (inTier(size.value, tier))
            strict.append(size);
    }
    if (strict.isEmpty())
        return fallback;
    // Tries the preferred ratio, then square, then takes the tier's first size. A preferred ratio
    // of Auto matches nothing and so ends up at square.
    for (const QString &ratio : {aspectRatioValue(preferredRatio), QStringLiteral("1:1")}) {
        for (const ImageOption &size : std::as_const(strict)) {
            if (ratioOf(size.value) == ratio)
                return size.value;
        }
    }
    return strict.first().value;
}

// With a tier chosen, the tier outranks the aspect. On the built-in edit sizes, TwoK with 16:9
// gives 2048x2048, the one 2K size there; FourK has no member and gives "auto".
QString resolveSizeForResolutionAndAspect(const QList<ImageOption> &sizes, ImageResolutionTier tier,
                                          ImageAspectRatioOption aspect, ImageAspectRatioOption preferredRatio)
{
    const QString aspectValue = aspectRatioValue(aspect);
    if (tier == ImageResolutionTier::Auto) {
        // Without a tier, an explicit aspect takes the first size of that ratio at whatever
        // resolution: 16:9 on the built-in list gives 1024x576.
        if (aspect != ImageAspectRatioOption::Auto) {
            for (const ImageOption &size : sizes) {
                if (ratioOf(size.value) == aspectValue)
                    return size.value;
            }
        }
        return firstSizeValue(sizes);
    }
    if (aspect != ImageAspectRatioOption::Auto) {
        for (const ImageOption &size : sizes) {
            if (inTier(size.value, tier) && ratioOf(size.value) == aspectValue)
                return size.value;
        }
    }
    return defaultSizeForResolution(sizes, tier, firstSizeValue(sizes), preferredRatio);
}

// Landscape is chosen for windows wider than tall whose shorter side is at least 600. 1280x800
// gives 16:9, while 900x500 and a square 800x800 give 9:16.
ImageAspectRatioOption _defaultAspectRatioForDevice(const QSize &windowSize)
{
    const bool tall = windowSize.height() >= windowSize.width();
    const bool small = std::min(windowSize.width(), windowSize.height()) < 600;
    return tall || small ? ImageAspectRatioOption::Tall9x16 : ImageAspectRatioOption::Wide16x9;
}

SelectedImageMode _selectedImageMode(const ImageModeCapabilities &modes, std::optional<ImageMode> pick,
                                     std::optional<ImageMode> base, std::optional<ImageMode> userMode)
{
    // A base that differs from the current mode voids the pick, and the second field is set to
    // true to tell the caller so. With pick and base General and current Vip, the result is the
    // user's mode, or Vip without one.
    if (base && *base != modes.current)
        return {userMode.value_or(modes.current), true};
    // The pick counts when it comes with a base, which by now equals the current mode, and is
    // still allowed. Otherwise the user's own mode goes before the gateway's current one.
    if (pick && base && modes.allowed.contains(*pick))
        return {*pick};
    return {userMode.value_or(modes.current)};
}

} // namespace kavrel
