#pragma once

#include "image_capabilities.h"
#include "image_tasks.h"

#include <QString>

namespace kavrel {

/// What a creation screen remembers of the user's choices in the settings panel.
struct ImageSettingsChoices
{
    int count = 1;
    ImageResolutionTier resolution = ImageResolutionTier::Auto;
    ImageAspectRatioOption aspect = ImageAspectRatioOption::Auto;
    QString quality;      ///< empty or no longer offered: the action's default
    QString background;   ///< empty or no longer offered: the action's default
    QString outputFormat; ///< empty or unknown: "png"
};

/// What a task is run with.
struct ResolvedImageSettings
{
    int count = 1;
    ImageTaskSettings settings;
};

/// The count and settings of a task from the stored choices and the capabilities in use: the
/// count clamped to 1 … maxImagesPerRequest, the size of the resolution tier and aspect (the
/// window's `preferredRatio` deciding an automatic aspect), quality, background and format kept
/// only while offered (else the defaults), and `mode`, the selected image mode.
[[nodiscard]] ResolvedImageSettings resolveImageSettings(const ImageSettingsChoices &choices,
                                                         const ImageActionOptions &options,
                                                         const QList<ImageOption> &outputFormats,
                                                         ImageAspectRatioOption preferredRatio, ImageMode mode);

} // namespace kavrel
