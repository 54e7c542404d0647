// The gateway's image capabilities answer: ImageCapabilities::fromJson and what the creation
// screens then derive from it (defaults, prices, sizes per resolution and aspect, the mode).
//
// Input: the body of "/api/meta/image-capabilities".

#include "fuzz_support.h"
#include "gateway_exception.h"
#include "image_capabilities.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavrel;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

namespace {

// Results are discarded, so for most calls here a failure shows only as a crash, an escaped
// exception or a sanitizer report. The one explicit rule is that a request may ask for at least
// one image.
void useActionOptions(const ImageActionOptions &options)
{
    if (options.maxImagesPerRequest < 1)
        std::abort();
    (void)options.defaultQuality();
    (void)options.defaultBackground();
    for (const auto &[tier, tierOption] : imageResolutionTiers()) {
        (void)filterSizeOptionsByResolution(options.sizes, tier);
        // Crosses each tier with each aspect, so sizes taken from the answer also meet pairs they
        // have no entry for.
        for (const auto &[aspect, aspectOption] : imageAspectRatioOptions()) {
            (void)defaultSizeForResolution(options.sizes, tier, QStringLiteral("auto"), aspect);
            (void)resolveSizeForResolutionAndAspect(options.sizes, tier, aspect, ImageAspectRatioOption::Wide16x9);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData wraps the fuzzer's buffer without copying, which holds because parsing finishes
    // before this function returns.
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Text that fails to parse gives a null document, so it stops here just like a top-level
    // array.
    if (!document.isObject())
        return 0;
    const QJsonObject json = document.object();
    ImageCapabilities capabilities;
    // Only LocalError counts as a refusal; any other exception type escapes and ends the run as a
    // finding.
    try {
        capabilities = ImageCapabilities::fromJson(json);
    } catch (const LocalError &) {
        return 0; // a malformed list makes the whole answer unusable, by design
    }
    useActionOptions(capabilities.generate);
    useActionOptions(capabilities.edit);

    const ImageModeCapabilities &modes = capabilities.imageModes;
    // Must hold for any accepted object, even {}.
    if (modes.allowed.isEmpty())
        std::abort();
    (void)modes.canSwitch();
    (void)modes.effectiveVipQuotaPerImage();
    (void)modes.vipMultiplierLabel();
    (void)imageModeFromUser(json);
    (void)imageModeFromItem(json);
    (void)imageModeLabelFromItem(json);
    // A missing key passes Undefined to normalizeImageMode.
    const std::optional<ImageMode> userMode = normalizeImageMode(json.value(QLatin1String("image_mode")));
    (void)_selectedImageMode(modes, ImageMode::Vip, modes.current, userMode);
    (void)_selectedImageMode(modes, std::nullopt, std::nullopt, userMode);
    return 0;
}
