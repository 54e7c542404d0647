// A creation screen's stored choices turned into a task's count and settings against the
// capabilities in use: what is no longer offered falls back, the count stays in range.

#include "image_settings_resolution.h"

#include <QTest>

using namespace kavrel;

namespace {

// Takes the built-in generate options but swaps in short quality and background lists and the
// given limit. That fixes the fallbacks the rows expect: the first entries, "low" and "opaque".
// The rest of the options stays as built in.
ImageActionOptions action(int maxImages)
{
    ImageActionOptions options = ImageCapabilities::builtIn().generate;
    options.qualities = {{"low", "低"}, {"medium", "中"}};
    options.backgrounds = {{"opaque", "不透明"}, {"transparent", "透明"}};
    options.maxImagesPerRequest = maxImages;
    return options;
}

} // namespace

class ImageSettingsResolutionTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void resolves_data()
    {
        QTest::addColumn<int>("maxImages");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("quality");
        QTest::addColumn<QString>("background");
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<QString>("expectedQuality");
        QTest::addColumn<QString>("expectedBackground");
        QTest::addColumn<QString>("expectedFormat");

        QTest::newRow("offered choices kept") << 4 << 3 << "medium" << "transparent" << "webp" << 3 << "medium"
                                              << "transparent" << "webp";
        // The defaults: "high" is not offered, so the first quality; "auto" neither, so the first background.
        QTest::newRow("no longer offered: defaults") << 4 << 2 << "high" << "auto" << "gif" << 2 << "low"
                                                     << "opaque" << "png";
        // An empty string matches no offered entry, so it falls back just as an unknown one does.
        QTest::newRow("nothing stored") << 4 << 1 << "" << "" << "" << 1 << "low" << "opaque" << "png";
        // A count past the limit is cut to it, 9 becoming 4, and the other choices stay as stored.
        QTest::newRow("count above the limit") << 4 << 9 << "low" << "opaque" << "png" << 4 << "low" << "opaque"
                                               << "png";
        QTest::newRow("limit of one") << 1 << 3 << "low" << "opaque" << "png" << 1 << "low" << "opaque" << "png";
        // Zero is raised to 1, so a task asks for at least one image. "jpeg" surviving here shows
        // that a format other than the default "png" is kept when offered.
        QTest::newRow("count below one") << 4 << 0 << "low" << "opaque" << "jpeg" << 1 << "low" << "opaque"
                                         << "jpeg";
    }

    void resolves()
    {
        QFETCH(int, maxImages);
        QFETCH(int, count);
        QFETCH(QString, quality);
        QFETCH(QString, background);
        QFETCH(QString, format);
        // Quality, background and format are three neighbouring strings, so swapping two of them
        // would still compile; their order here must follow the struct.
        const ImageSettingsChoices choices{count, ImageResolutionTier::Auto, ImageAspectRatioOption::Auto, quality,
                                           background, format};
        // The output formats are passed apart from the action's options, so "gif" is judged
        // against imageOutputFormats() and not against anything action() sets.
        const ResolvedImageSettings resolved =
            resolveImageSettings(choices, action(maxImages), imageOutputFormats(), ImageAspectRatioOption::Tall9x16,
                                 ImageMode::Vip);
        QTEST(resolved.count, "expectedCount");
        QTEST(resolved.settings.quality, "expectedQuality");
        QTEST(resolved.settings.background, "expectedBackground");
        QTEST(resolved.settings.outputFormat, "expectedFormat");
        // An automatic tier gives "auto" even though the window prefers 9:16: the preferred ratio
        // alone does not fix a size.
        QCOMPARE(resolved.settings.size, QString("auto"));
        QCOMPARE(resolved.settings.imageMode, std::optional<ImageMode>(ImageMode::Vip));
    }

    // The size follows tier and aspect; an automatic aspect takes the window's preferred ratio.
    void sizeFromTierAndWindow()
    {
        // The aspect is left at its default, which has to be the automatic one for the window's
        // ratio to decide the first two sizes.
        ImageSettingsChoices choices;
        choices.resolution = ImageResolutionTier::OneK;
        const ImageActionOptions options = action(4);
        // The long side is 1024 and the short one 1024 * 9 / 16 = 576; a tall window puts the
        // short side first.
        QCOMPARE(resolveImageSettings(choices, options, imageOutputFormats(), ImageAspectRatioOption::Tall9x16,
                                      ImageMode::General)
                     .settings.size,
                 QString("576x1024"));
        QCOMPARE(resolveImageSettings(choices, options, imageOutputFormats(), ImageAspectRatioOption::Wide16x9,
                                      ImageMode::General)
                     .settings.size,
                 QString("1024x576"));
        // With an aspect chosen, the window's 9:16 is ignored: the result is the wide 2048 by 2048
        // * 9 / 16 = 1152.
        choices.resolution = ImageResolutionTier::TwoK;
        choices.aspect = ImageAspectRatioOption::Wide16x9;
        QCOMPARE(resolveImageSettings(choices, options, imageOutputFormats(), ImageAspectRatioOption::Tall9x16,
                                      ImageMode::General)
                     .settings.size,
                 QString("2048x1152"));
    }
};

QTEST_GUILESS_MAIN(ImageSettingsResolutionTest)
#include "tst_image_settings_resolution.moc"
