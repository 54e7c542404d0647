/*
 * Fits the remembered panel choices to the capabilities in use, value by value, so a choice that
 * is no longer offered falls back without disturbing the others.
 */
#include "image_settings_resolution.h"

#include <algorithm>

namespace kavrel {

namespace {

// The fallback is returned as given, without a lookup in the list, so an empty list yields it for
// every choice.
QString offeredOr(const QList<ImageOption> &offered, const QString &choice, const QString &fallback)
{
    const bool found =
        std::any_of(offered.begin(), offered.end(), [&choice](const ImageOption &option) { return option.value == choice; });
    return found ? choice : fallback;
}

} // namespace

ResolvedImageSettings resolveImageSettings(const ImageSettingsChoices &choices, const ImageActionOptions &options,
                                           const QList<ImageOption> &outputFormats,
                                           ImageAspectRatioOption preferredRatio, ImageMode mode)
{
    ResolvedImageSettings resolved;
    // std::clamp needs a lower bound no greater than the upper one, hence the inner max: with a
    // limit of 0, a count of 4 becomes 1.
    resolved.count = std::clamp(choices.count, 1, std::max(options.maxImagesPerRequest, 1));
    ImageTaskSettings &settings = resolved.settings;
    settings.size = resolveSizeForResolutionAndAspect(options.sizes, choices.resolution, choices.aspect, preferredRatio);
    settings.quality = offeredOr(options.qualities, choices.quality, options.defaultQuality());
    settings.background = offeredOr(options.backgrounds, choices.background, options.defaultBackground());
    settings.outputFormat = offeredOr(outputFormats, choices.outputFormat, QStringLiteral("png"));
    settings.imageMode = mode;
    return resolved;
}

} // namespace kavrel
