#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

namespace kavrel {

/// The two routes a task can take through the gateway: the paid "vip" line and the "general" one.
enum class ImageMode { Vip, General };

/// The wire value of a mode: "vip" or "general".
[[nodiscard]] QString imageModeValue(ImageMode mode);
/// A mode from its loose forms ("vip", "VIP模式", "general", "normal", "一般", "一般模式"; case
/// and surrounding blanks ignored); none for anything else.
[[nodiscard]] std::optional<ImageMode> normalizeImageMode(const QJsonValue &value);
/// The user's own mode: the first known of "effective_image_mode", "image_mode_override",
/// "image_mode"; none without a user or without any of them.
[[nodiscard]] std::optional<ImageMode> imageModeFromUser(const std::optional<QJsonObject> &user);
/// The mode a stored result was made with: its mode fields, else guessed from "model_name".
[[nodiscard]] ImageMode imageModeFromItem(const QJsonObject &item);
/// "VIP" or "一般" for a stored result.
[[nodiscard]] QString imageModeLabelFromItem(const QJsonObject &item);

/// One selectable value: what is sent and what is shown.
struct ImageOption
{
    QString value;
    QString label;
    bool operator==(const ImageOption &) const = default;
};

/// The largest image count a gateway may allow per task; a larger answer is read as this.
inline constexpr int kMaxImagesPerRequestCap = 100;

/// What one action (text-to-image or edit) accepts.
struct ImageActionOptions
{
    QList<ImageOption> sizes;
    QList<ImageOption> qualities;
    QList<ImageOption> backgrounds;
    /// The largest image count one task may ask for; always 1 to kMaxImagesPerRequestCap.
    int maxImagesPerRequest = 6;

    /// "high" when offered, else the first quality, else "high".
    [[nodiscard]] QString defaultQuality() const;
    /// "auto" when offered, else the first background, else "auto".
    [[nodiscard]] QString defaultBackground() const;
};

/// The image modes the user may route a task through, and their prices in quota.
struct ImageModeCapabilities
{
    ImageMode current = ImageMode::General;
    /// Never empty, no duplicates, in the gateway's order.
    QList<ImageMode> allowed{ImageMode::General};
    double vipQuotaMultiplier = 0.5;
    std::optional<int> vipQuotaPerImage;
    int generalQuotaPerImage = 1;

    /// Parses "image_modes"; a present "allowed" that is not a list throws LocalError.
    [[nodiscard]] static ImageModeCapabilities fromJson(const QJsonObject &json);

    /// Whether the user may choose between both modes.
    [[nodiscard]] bool canSwitch() const;
    /// Quota charged per VIP image: the fixed price, else twice the multiplier rounded up.
    [[nodiscard]] int effectiveVipQuotaPerImage() const;
    /// The multiplier with one decimal and without a trailing ".0" ("0.5", "2").
    [[nodiscard]] QString vipMultiplierLabel() const;
};

/// What the gateway lets the signed-in user create.
struct ImageCapabilities
{
    ImageActionOptions generate;
    ImageActionOptions edit;
    /// Always png, jpeg and webp.
    QList<ImageOption> outputFormats;
    ImageModeCapabilities imageModes;

    /// Parses the answer of "/api/meta/image-capabilities". Missing or malformed scalars fall back
    /// to defaults; a present "sizes", "qualities", "backgrounds" or "allowed" that is not a list
    /// throws LocalError (the whole answer is then unusable).
    [[nodiscard]] static ImageCapabilities fromJson(const QJsonObject &json);
    /// The set used until the gateway's answer is available.
    [[nodiscard]] static ImageCapabilities builtIn();
};

/// Coarse resolution choice of the settings panel.
enum class ImageResolutionTier { Auto, OneK, TwoK, FourK };
/// Aspect choice of the settings panel.
enum class ImageAspectRatioOption { Auto, Square, Landscape4x3, Portrait3x4, Wide16x9, Tall9x16 };

/// Table rows in display order: ("auto" "自动"), ("1k" "1K"), ...
[[nodiscard]] const QList<std::pair<ImageResolutionTier, ImageOption>> &imageResolutionTiers();
/// ("auto" "自动"), ("1:1" "1:1 方图"), ... The value of a ratio is its "w:h" text.
[[nodiscard]] const QList<std::pair<ImageAspectRatioOption, ImageOption>> &imageAspectRatioOptions();
[[nodiscard]] QString aspectRatioValue(ImageAspectRatioOption aspect);
/// Quality labels: auto, low, medium, high.
[[nodiscard]] const QList<ImageOption> &imageQualityTable();
/// Background labels: auto, opaque, transparent.
[[nodiscard]] const QList<ImageOption> &imageBackgroundTable();
/// png "PNG", jpeg "JPEG", webp "WebP".
[[nodiscard]] const QList<ImageOption> &imageOutputFormats();

/// The sizes of one resolution tier, one per aspect ratio (common ratios first).
[[nodiscard]] QList<ImageOption> filterSizeOptionsByResolution(const QList<ImageOption> &sizes,
                                                               ImageResolutionTier tier);
/// The size of a tier closest to the preferred ratio (else square, else the tier's first);
/// `fallback` when the tier has no size.
[[nodiscard]] QString defaultSizeForResolution(const QList<ImageOption> &sizes, ImageResolutionTier tier,
                                               const QString &fallback, ImageAspectRatioOption preferredRatio);
/// The one size value for a tier and an aspect choice.
[[nodiscard]] QString resolveSizeForResolutionAndAspect(const QList<ImageOption> &sizes, ImageResolutionTier tier,
                                                        ImageAspectRatioOption aspect,
                                                        ImageAspectRatioOption preferredRatio);
/// "9:16" for tall or small windows, else "16:9".
[[nodiscard]] ImageAspectRatioOption _defaultAspectRatioForDevice(const QSize &windowSize);

/// The outcome of resolving a creation screen's mode.
struct SelectedImageMode
{
    ImageMode mode;
    /// The user's pick was made against a gateway mode that has changed since: forget it.
    bool pickOutdated = false;
};

/// The mode a task uses: the user's pick while it is allowed and was made against the gateway's
/// current mode, else the user record's mode, else the gateway's current mode.
[[nodiscard]] SelectedImageMode _selectedImageMode(const ImageModeCapabilities &modes, std::optional<ImageMode> pick,
                                                   std::optional<ImageMode> base, std::optional<ImageMode> userMode);

} // namespace kavrel
