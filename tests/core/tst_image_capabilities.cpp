/*
 * Checks how the gateway's answer about its image features is turned into choices for sizes,
 * qualities, backgrounds, counts and modes, and how one of them is picked. JSON literals go
 * through parse into the fromJson functions, whose fallbacks and limits are then compared field by
 * field. Size lists, built in or made up for a row, go on to the functions that pick a size or
 * filter by resolution. The later tests cover the shape of the window and the choice between the
 * user's pick, the user's own mode and the gateway's current one. The tests keep no shared state
 * and can run in any order.
 */
#include "gateway_exception.h"
#include "image_capabilities.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace kavrel;

// Qt's meta-type system must know these types before addColumn and QFETCH can carry them. The
// macro has to stand outside any namespace, which is why the names are written in full, and before
// the first use of the type in a column.
Q_DECLARE_METATYPE(kavrel::ImageResolutionTier)
Q_DECLARE_METATYPE(kavrel::ImageAspectRatioOption)
Q_DECLARE_METATYPE(std::optional<kavrel::ImageMode>)
Q_DECLARE_METATYPE(kavrel::ImageMode)
Q_DECLARE_METATYPE(QList<kavrel::ImageOption>)

namespace {

// A literal that does not parse gives an empty object. The functions tested here accept that as an
// answer without keys, so a typo shows up as default values.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// Keeps order and duplicates, so comparing the result also pins the order of the options and that
// none appears twice.
QStringList valuesOf(const QList<ImageOption> &options)
{
    QStringList values;
    for (const ImageOption &option : options)
        values << option.value;
    return values;
}

QStringList labelsOf(const QList<ImageOption> &options)
{
    QStringList labels;
    for (const ImageOption &option : options)
        labels << option.label;
    return labels;
}

// Uses the value as its own label, which is enough here because the tests that take these lists
// compare values only.
QList<ImageOption> sizesOf(const QStringList &values)
{
    QList<ImageOption> sizes;
    for (const QString &value : values)
        sizes.append({value, value});
    return sizes;
}

} // namespace

class ImageCapabilitiesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // An empty answer is valid. Qualities and backgrounds then come from the fixed tables, but the
    // sizes stay empty and are not filled from the built-in set. Picking a size from the empty
    // list still gives "auto", so the caller gets a usable text.
    void answerWithoutProfileFallsBackToTables()
    {
        const ImageCapabilities capabilities = ImageCapabilities::fromJson({});
        QVERIFY(capabilities.generate.sizes.isEmpty());
        QVERIFY(capabilities.edit.sizes.isEmpty());
        QCOMPARE(capabilities.generate.qualities, imageQualityTable());
        QCOMPARE(capabilities.edit.backgrounds, imageBackgroundTable());
        QCOMPARE(capabilities.generate.maxImagesPerRequest, 6);
        QCOMPARE(capabilities.generate.defaultQuality(), QString("high"));
        QCOMPARE(capabilities.generate.defaultBackground(), QString("auto"));
        QCOMPARE(valuesOf(capabilities.outputFormats), QStringList({"png", "jpeg", "webp"}));
        QCOMPARE(resolveSizeForResolutionAndAspect(capabilities.generate.sizes, ImageResolutionTier::TwoK,
                                                   ImageAspectRatioOption::Wide16x9, ImageAspectRatioOption::Tall9x16),
                 QString("auto"));
    }

    // Whole numbers are accepted as JSON numbers and as text. A fraction, a word or a missing key
    // gives the default of 6. What was accepted is then held between 1 and 100, so "-3" becomes 1
    // and not 6.
    void maxImagesPerRequest_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("text 4") << QJsonValue("4") << 4;
        QTest::newRow("number 3") << QJsonValue(3) << 3;
        QTest::newRow("fraction") << QJsonValue(2.5) << 6;
        QTest::newRow("not a number") << QJsonValue("many") << 6;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << 6;
        // Below 1 the count range 1..max would be inverted: the limit becomes 1.
        QTest::newRow("zero") << QJsonValue(0) << 1;
        QTest::newRow("negative text") << QJsonValue("-3") << 1;
        // One panel entry per image: an absurd limit would freeze the window.
        QTest::newRow("a hundred") << QJsonValue(100) << 100;
        QTest::newRow("a billion") << QJsonValue(1e9) << 100;
    }

    void maxImagesPerRequest()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, expected);
        QJsonObject answer;
        // An undefined value stands for a key that is left out.
        if (!value.isUndefined())
            answer.insert("max_images_per_request", value);
        // The limit stands at the top of the answer and not inside a profile, and it applies to
        // generate and edit alike.
        const ImageCapabilities capabilities = ImageCapabilities::fromJson(answer);
        QCOMPARE(capabilities.generate.maxImagesPerRequest, expected);
        QCOMPARE(capabilities.edit.maxImagesPerRequest, expected);
        QVERIFY(capabilities.generate.maxImagesPerRequest >= 1);
    }

    void optionLists()
    {
        // The size list mixes objects, plain texts and a number. Of its nine entries eight remain:
        // the one with an empty value is dropped, and the number 1024 becomes the text "1024".
        const ImageCapabilities capabilities = ImageCapabilities::fromJson(parse(R"({"profile": {"generate": {
            "sizes": [{"value": "1536x1024", "label": "宽图"}, "auto", {"value": "portrait", "label": "竖版"},
                      {"value": "square", "label": "  "}, {"value": ""}, 1024, " 768x1024 ", "1024X1536",
                      {"value": "2048X1152", "label": "横图"}],
            "qualities": ["high", {"value": "ultra", "label": "超高"}, {"value": "low", "label": "Low"}],
            "backgrounds": ["transparent"]}}})"));
        const ImageActionOptions &generate = capabilities.generate;
        // Values are kept exactly as given, with blanks and capitals. Only the labels are tidied:
        // " 768x1024 " keeps its blanks as a value but is shown as "768 × 1024", and a blank label
        // is replaced by the value.
        QCOMPARE(valuesOf(generate.sizes), QStringList({"1536x1024", "auto", "portrait", "square", "1024",
                                                        " 768x1024 ", "1024X1536", "2048X1152"}));
        // Only the lower-case form is labelled by its numbers; a capital X is shown as given.
        QCOMPARE(labelsOf(generate.sizes), QStringList({"1536 × 1024", "auto", "竖版", "square", "1024",
                                                        "768 × 1024", "1024X1536", "横图"}));
        // Labels of the fixed table win over the gateway's; unknown values keep the gateway's.
        QCOMPARE(labelsOf(generate.qualities), QStringList({"高", "超高", "低"}));
        // "high" is the default when it is offered. The backgrounds hold no "auto", so the default
        // becomes the one entry there is.
        QCOMPARE(generate.defaultQuality(), QString("high"));
        QCOMPARE(generate.defaultBackground(), QString("transparent"));
    }

    // A missing list key falls back quietly, but a key that is present with another type throws.
    // The last row shows that the image_modes block is read along with the profile and fails in
    // the same way.
    void listKeyThatIsNoListFailsTheParse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("sizes") << QByteArray(R"({"profile": {"edit": {"sizes": "1024x1024"}}})");
        QTest::newRow("qualities") << QByteArray(R"({"profile": {"generate": {"qualities": {"a": 1}}}})");
        QTest::newRow("backgrounds") << QByteArray(R"({"profile": {"generate": {"backgrounds": 3}}})");
        QTest::newRow("allowed") << QByteArray(R"({"image_modes": {"allowed": "vip"}})");
    }

    void listKeyThatIsNoListFailsTheParse()
    {
        QFETCH(QByteArray, json);
        QVERIFY_THROWS_EXCEPTION(LocalError, ImageCapabilities::fromJson(parse(json)));
    }

    // The rows pass the content of the image_modes block directly, without the surrounding answer.
    // A key left out of a row tests its default: general as the only mode, a multiplier of 0.5 and
    // a price of 1 per image in either mode.
    void imageModes_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QList<ImageMode>>("allowed");
        QTest::addColumn<ImageMode>("current");
        QTest::addColumn<bool>("canSwitch");
        QTest::addColumn<int>("vipPerImage");
        QTest::addColumn<QString>("multiplierLabel");
        QTest::addColumn<int>("generalPerImage");

        // Words are trimmed, compared without case and kept once, so "VIP" and " vip " make one
        // entry while "gold" is dropped. The unknown current mode becomes the one that is allowed,
        // which is vip here and not general.
        QTest::newRow("capitals, blanks and a stray word")
            << QByteArray(R"({"allowed": ["VIP", " vip ", "gold"], "current": "platinum"})")
            << QList<ImageMode>{ImageMode::Vip} << ImageMode::Vip << false << 1 << "0.5" << 1;
        QTest::newRow("nothing valid") << QByteArray(R"({"allowed": ["gold"], "current": ""})")
                                       << QList<ImageMode>{ImageMode::General} << ImageMode::General << false << 1
                                       << "0.5" << 1;
        // Switching needs two different modes, so the repeated "general" does not count.
        QTest::newRow("both, order kept")
            << QByteArray(R"({"allowed": ["general", "vip", "general"], "current": "General"})")
            << QList<ImageMode>{ImageMode::General, ImageMode::Vip} << ImageMode::General << true << 1 << "0.5" << 1;
        // A price of 0 counts as not set, and the price then follows from the multiplier: 1.5
        // gives 3, three times the 1 that comes from 0.5.
        QTest::newRow("multiplier 1.5") << QByteArray(R"({"vip_quota_multiplier": 1.5, "vip_quota_per_image": 0})")
                                        << QList<ImageMode>{ImageMode::General} << ImageMode::General << false << 3
                                        << "1.5" << 1;
        // A fixed price wins over the one from the multiplier, while the label still shows the
        // multiplier, without decimals when it is whole. Numbers may be given as text.
        QTest::newRow("fixed prices, multiplier 2")
            << QByteArray(R"({"vip_quota_multiplier": "2", "vip_quota_per_image": "5", "general_quota_per_image": 2})")
            << QList<ImageMode>{ImageMode::General} << ImageMode::General << false << 5 << "2" << 2;
        // 2e9 itself fits an int, but the price derived from it does not and is held at the
        // largest int instead of overflowing.
        QTest::newRow("multiplier whose price exceeds an int")
            << QByteArray(R"({"vip_quota_multiplier": 2e9})") << QList<ImageMode>{ImageMode::General}
            << ImageMode::General << false << std::numeric_limits<int>::max() << "2000000000" << 1;
        // Each bad number falls back by itself: -1 gives the multiplier 0.5, "x" counts as no
        // fixed price, and 0 gives the general price of 1.
        QTest::newRow("bad numbers") << QByteArray(
            R"({"vip_quota_multiplier": -1, "vip_quota_per_image": "x", "general_quota_per_image": 0})")
                                     << QList<ImageMode>{ImageMode::General} << ImageMode::General << false << 1
                                     << "0.5" << 1;
    }

    void imageModes()
    {
        QFETCH(QByteArray, json);
        QFETCH(QList<ImageMode>, allowed);
        QFETCH(ImageMode, current);
        QFETCH(bool, canSwitch);
        QFETCH(int, vipPerImage);
        QFETCH(QString, multiplierLabel);
        QFETCH(int, generalPerImage);

        const ImageModeCapabilities modes = ImageModeCapabilities::fromJson(parse(json));
        QCOMPARE(modes.allowed, allowed);
        QCOMPARE(modes.current, current);
        QCOMPARE(modes.canSwitch(), canSwitch);
        QCOMPARE(modes.effectiveVipQuotaPerImage(), vipPerImage);
        QCOMPARE(modes.vipMultiplierLabel(), multiplierLabel);
        QCOMPARE(modes.generalQuotaPerImage, generalPerImage);
    }

    // The mode and its label are read by two functions from the same item, so they can differ. The
    // mode comes from image_mode, then from the label, then from the model name.
    void modeVocabulary_data()
    {
        QTest::addColumn<QByteArray>("item");
        QTest::addColumn<ImageMode>("mode");
        QTest::addColumn<QString>("label");
        QTest::newRow("general model name") << QByteArray(R"({"model_name": "一般模式:gpt-image"})")
                                            << ImageMode::General << "一般";
        QTest::newRow("vip model name") << QByteArray(R"({"model_name": "VIP模式:x"})") << ImageMode::Vip << "VIP";
        // The word codex in the model name stands for the general mode, although the name has no
        // mode prefix.
        QTest::newRow("codex model") << QByteArray(R"({"model_name": "acme/codex-gpt-image-1"})")
                                     << ImageMode::General << "一般";
        // An item that says nothing counts as vip, while the capabilities above fall back to
        // general.
        QTest::newRow("no fields") << QByteArray("{}") << ImageMode::Vip << "VIP";
        // A label that names no mode is not shown; "x" gives way to the label of the item's mode.
        QTest::newRow("mode beats label") << QByteArray(R"({"image_mode": "一般模式", "image_mode_label": "x"})")
                                          << ImageMode::General << "一般";
        // The label names a mode and is therefore kept, trimmed, although it contradicts
        // image_mode. The item is general but is shown as VIP.
        QTest::newRow("label kept as given") << QByteArray(R"({"image_mode": "general", "image_mode_label": " VIP "})")
                                             << ImageMode::General << "VIP";
        QTest::newRow("label read as mode") << QByteArray(R"({"image_mode_label": "normal"})") << ImageMode::General
                                            << "一般";
    }

    void modeVocabulary()
    {
        QFETCH(QByteArray, item);
        QFETCH(ImageMode, mode);
        QFETCH(QString, label);
        QCOMPARE(imageModeFromItem(parse(item)), mode);
        QCOMPARE(imageModeLabelFromItem(parse(item)), label);
    }

    void modeFromUser()
    {
        QCOMPARE(imageModeFromUser(std::nullopt), std::nullopt);
        QCOMPARE(imageModeFromUser(parse(R"({"image_mode": "vip"})")), std::optional(ImageMode::Vip));
        // The fields are asked in the order effective_image_mode, image_mode_override, image_mode.
        // An unknown word does not end the search, so "bogus" is passed over and the override
        // beats the vip in the last field.
        QCOMPARE(imageModeFromUser(parse(R"({"effective_image_mode": "bogus", "image_mode_override": " General ",
                                              "image_mode": "vip"})")),
                 std::optional(ImageMode::General));
        // A user without a usable mode gives the same empty result as no user at all.
        QCOMPARE(imageModeFromUser(parse(R"({"image_mode": ""})")), std::nullopt);
    }

    // The tier is matched by the longer side and the aspect by the ratio. The preferred ratio
    // stands in when the aspect is Auto; rows with a fixed aspect pass a tall one that must have
    // no effect.
    void sizeResolution_data()
    {
        QTest::addColumn<QList<ImageOption>>("sizes");
        QTest::addColumn<ImageResolutionTier>("tier");
        QTest::addColumn<ImageAspectRatioOption>("aspect");
        QTest::addColumn<ImageAspectRatioOption>("preferred");
        QTest::addColumn<QString>("expected");

        const auto tall = ImageAspectRatioOption::Tall9x16;
        const QList<ImageOption> builtIn = ImageCapabilities::builtIn().generate.sizes;
        QTest::newRow("2k 16:9") << builtIn << ImageResolutionTier::TwoK << ImageAspectRatioOption::Wide16x9
                                 << tall << "2048x1152";
        QTest::newRow("1k auto, tall window") << builtIn << ImageResolutionTier::OneK
                                              << ImageAspectRatioOption::Auto << tall << "576x1024";
        QTest::newRow("1k auto, wide window") << builtIn << ImageResolutionTier::OneK
                                              << ImageAspectRatioOption::Auto << ImageAspectRatioOption::Wide16x9
                                              << "1024x576";
        QTest::newRow("4k 4:3") << builtIn << ImageResolutionTier::FourK << ImageAspectRatioOption::Landscape4x3
                                << tall << "4096x3072";
        // With both choices on Auto the preferred ratio is not used and the gateway is left to
        // decide.
        QTest::newRow("auto auto") << builtIn << ImageResolutionTier::Auto << ImageAspectRatioOption::Auto << tall
                                   << "auto";
        // A ratio without a tier is looked up among the 1K sizes.
        QTest::newRow("auto tier, 3:4") << builtIn << ImageResolutionTier::Auto
                                        << ImageAspectRatioOption::Portrait3x4 << tall << "768x1024";
        // With no size in the wanted tier, another tier's size of the right ratio is not taken, so
        // 3840x2160 is passed over. "auto" comes first as the way out, and the next row shows
        // 1024x1024 when "auto" is missing.
        QTest::newRow("2k without 2048 sizes") << sizesOf({"1024x1024", "auto", "3840x2160"})
                                               << ImageResolutionTier::TwoK << ImageAspectRatioOption::Wide16x9 << tall
                                               << "auto";
        QTest::newRow("2k without 2048 sizes, no auto") << sizesOf({"1024x1024", "3840x2160"})
                                                        << ImageResolutionTier::TwoK << ImageAspectRatioOption::Auto
                                                        << tall << "1024x1024";
        // Neither size is 9:16, so the square one is taken although 2048x1536 comes first in the
        // list.
        QTest::newRow("tier without preferred ratio takes square")
            << sizesOf({"2048x1536", "2048x2048"}) << ImageResolutionTier::TwoK << ImageAspectRatioOption::Auto
            << tall << "2048x2048";
        // A longer side of 2560 belongs to neither 2K nor 4K, so this size is not found even
        // though its ratio is the one asked for.
        QTest::newRow("2560x1440 is in no tier") << sizesOf({"1024x1024", "2560x1440"})
                                                 << ImageResolutionTier::FourK << ImageAspectRatioOption::Wide16x9
                                                 << tall << "1024x1024";
        QTest::newRow("empty list") << sizesOf({}) << ImageResolutionTier::OneK << ImageAspectRatioOption::Square
                                    << tall << "auto";
    }

    void sizeResolution()
    {
        QFETCH(QList<ImageOption>, sizes);
        QFETCH(ImageResolutionTier, tier);
        QFETCH(ImageAspectRatioOption, aspect);
        QFETCH(ImageAspectRatioOption, preferred);
        QFETCH(QString, expected);
        QCOMPARE(resolveSizeForResolutionAndAspect(sizes, tier, aspect, preferred), expected);
    }

    void filterByResolution_data()
    {
        QTest::addColumn<QStringList>("sizes");
        QTest::addColumn<ImageResolutionTier>("tier");
        QTest::addColumn<QStringList>("expected");

        // The five common ratios come first: square, 4:3, 3:4, 16:9, 9:16. The 3:2 and 2:3 sizes
        // follow, and with a longer side of 1536 they still belong to 1K.
        QTest::newRow("1k of the built-in set, common ratios first")
            << valuesOf(ImageCapabilities::builtIn().generate.sizes) << ImageResolutionTier::OneK
            << QStringList({"1024x1024", "1024x768", "768x1024", "1024x576", "576x1024", "1536x1024", "1024x1536"});
        // "custom" has no numbers and so no tier. 512x512 is seen before 1024x1024 and stands for
        // 1:1, and 2000x1000 does not appear beside 1000x500, which has the same 2:1 ratio. The
        // square moves ahead of the others because it is a common ratio.
        QTest::newRow("one per ratio, others in first-seen order, no-ratio last")
            << QStringList({"custom", "1000x500", "2000x1000", "512x512", "1024x1024", "600x500"})
            << ImageResolutionTier::OneK << QStringList({"512x512", "1000x500", "600x500"});
        // 2560x1440 is in no tier, so 2K would be empty. Instead of an empty choice the whole list
        // is shown, without "auto".
        QTest::newRow("empty tier keeps every size but auto")
            << QStringList({"auto", "2560x1440", "wide"}) << ImageResolutionTier::TwoK
            << QStringList({"2560x1440", "wide"});
        // Blanks and case are ignored for the arithmetic only. The values come back unchanged,
        // with the square one first as a common ratio.
        QTest::newRow("size arithmetic ignores case and blanks")
            << QStringList({"1024x1024", "2048X1152", " 2048x2048 "}) << ImageResolutionTier::TwoK
            << QStringList({" 2048x2048 ", "2048X1152"});
        QTest::newRow("auto tier") << QStringList({"1024x1024", " AUTO "}) << ImageResolutionTier::Auto
                                   << QStringList({" AUTO "});
        QTest::newRow("auto tier without auto: the first size")
            << QStringList({"2048x2048", "1024x1024"}) << ImageResolutionTier::Auto << QStringList({"2048x2048"});
        QTest::newRow("auto tier, empty") << QStringList() << ImageResolutionTier::Auto << QStringList();
    }

    void filterByResolution()
    {
        QFETCH(QStringList, sizes);
        QFETCH(ImageResolutionTier, tier);
        QFETCH(QStringList, expected);
        QCOMPARE(valuesOf(filterSizeOptionsByResolution(sizesOf(sizes), tier)), expected);
    }

    void builtInSet()
    {
        const ImageCapabilities builtIn = ImageCapabilities::builtIn();
        // Edit offers the first nine generate sizes, so the order of this list matters: moving or
        // inserting a size near the front also changes what edit offers.
        QCOMPARE(builtIn.generate.sizes.size(), 20);
        QCOMPARE(builtIn.generate.sizes.at(7), (ImageOption{"1024x1536", "1024 × 1536"}));
        QCOMPARE(builtIn.generate.sizes.first(), (ImageOption{"auto", "自动"}));
        QCOMPARE(builtIn.edit.sizes, builtIn.generate.sizes.mid(0, 9));
        QCOMPARE(builtIn.generate.maxImagesPerRequest, 6);
    }

    // Wide needs more than a width above the height: 1200 by 599 is still treated as tall because
    // the window is too low. A square window counts as tall as well.
    void deviceAspect_data()
    {
        QTest::addColumn<QSize>("window");
        QTest::addColumn<ImageAspectRatioOption>("expected");
        QTest::newRow("wide desktop") << QSize(1280, 800) << ImageAspectRatioOption::Wide16x9;
        QTest::newRow("square") << QSize(900, 900) << ImageAspectRatioOption::Tall9x16;
        QTest::newRow("short") << QSize(1200, 599) << ImageAspectRatioOption::Tall9x16;
    }

    void deviceAspect()
    {
        QFETCH(QSize, window);
        QFETCH(ImageAspectRatioOption, expected);
        QCOMPARE(_defaultAspectRatioForDevice(window), expected);
    }

    // The base column holds the gateway mode against which the pick was made. The pick only counts
    // while the current mode still equals that base and the picked mode is allowed. After that
    // come the user's own mode and then the gateway's current one.
    void selectedMode_data()
    {
        QTest::addColumn<QList<ImageMode>>("allowed");
        QTest::addColumn<ImageMode>("current");
        QTest::addColumn<std::optional<ImageMode>>("pick");
        QTest::addColumn<std::optional<ImageMode>>("base");
        QTest::addColumn<std::optional<ImageMode>>("userMode");
        QTest::addColumn<ImageMode>("expected");
        QTest::addColumn<bool>("outdated");

        const QList<ImageMode> both{ImageMode::Vip, ImageMode::General};
        const std::optional<ImageMode> none;
        QTest::newRow("pick in force") << both << ImageMode::Vip << std::optional(ImageMode::General)
                                       << std::optional(ImageMode::Vip) << std::optional(ImageMode::Vip)
                                       << ImageMode::General << false;
        // The pick and the gateway's current mode are both general, yet the result is vip: the
        // base no longer matches, so the pick is dropped and the user's mode decides.
        QTest::newRow("gateway moved: user's mode, pick dropped")
            << both << ImageMode::General << std::optional(ImageMode::General) << std::optional(ImageMode::Vip)
            << std::optional(ImageMode::Vip) << ImageMode::Vip << true;
        QTest::newRow("gateway moved, no user mode") << both << ImageMode::General << std::optional(ImageMode::Vip)
                                                     << std::optional(ImageMode::Vip) << none << ImageMode::General
                                                     << true;
        // A pick that is not allowed is passed over without being reported as outdated, since the
        // gateway's mode has not moved from the base.
        QTest::newRow("pick no longer allowed") << QList<ImageMode>{ImageMode::Vip} << ImageMode::Vip
                                                << std::optional(ImageMode::General) << std::optional(ImageMode::Vip)
                                                << none << ImageMode::Vip << false;
        QTest::newRow("no pick") << both << ImageMode::Vip << none << none << std::optional(ImageMode::General)
                                 << ImageMode::General << false;
    }

    void selectedMode()
    {
        QFETCH(QList<ImageMode>, allowed);
        QFETCH(ImageMode, current);
        QFETCH(std::optional<ImageMode>, pick);
        QFETCH(std::optional<ImageMode>, base);
        QFETCH(std::optional<ImageMode>, userMode);
        QFETCH(ImageMode, expected);
        QFETCH(bool, outdated);
        // Only the modes matter for the selection, so the prices keep their defaults.
        ImageModeCapabilities modes;
        modes.allowed = allowed;
        modes.current = current;
        const SelectedImageMode selected = _selectedImageMode(modes, pick, base, userMode);
        QCOMPARE(selected.mode, expected);
        QCOMPARE(selected.pickOutdated, outdated);
    }
};

QTEST_GUILESS_MAIN(ImageCapabilitiesTest)
#include "tst_image_capabilities.moc"
