#include "brand_background.h"
#include "ui_test_support.h"

#include <QLabel>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

class BrandBackgroundTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Without its picture the screen stays on the window colour, still under the veil.
    void missingPictureLeavesColourAndVeil_data()
    {
        QTest::addColumn<QString>("asset");
        QTest::newRow("vector picture") << u"assets/backgrounds/missing.svg"_s;
        QTest::newRow("bitmap picture") << u"assets/backgrounds/missing.png"_s;
    }
    void missingPictureLeavesColourAndVeil()
    {
        QFETCH(QString, asset);
        // A copy, so the changes below stay in this row and leave the shared skin list alone.
        AppBrand brand = AppBrands::byId(u"halvor"_s);
        brand.backgroundAsset = asset;
        // Colours far apart, so the check tells both layers apart.
        brand.theme.windowBackground = QColor::fromRgb(0xC02020);
        brand.backgroundTint = QColor::fromRgb(0x2040E0);
        brand.tintOpacity = 0.5;

        // Must be set before the constructor, the earliest point at which the warning can come.
        // The test also fails if the warning never appears.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"background picture could not be loaded"_s));
        BrandBackground background(brand);
        QVERIFY(!background.hasPicture());
        background.resize(300, 200);
        const QImage picture = background.grab().toImage();
        // Half of each: 0xC02020 under 0x2040E0 at 0.5 gives 0x703080, far from either layer
        // alone.
        const QColor expected =
            composed(brand.theme.windowBackground, brand.backgroundTint, brand.tintOpacity);
        for (const QPoint point : {QPoint(0, 0), QPoint(150, 100), QPoint(299, 199)})
            QVERIFY2(closeColors(picture.pixelColor(point), expected, 2),
                     qPrintable(picture.pixelColor(point).name()));
    }

    void everySkinHasItsPicture_data()
    {
        QTest::addColumn<QString>("id");
        for (const AppBrand &brand : AppBrands::all())
            QTest::newRow(qPrintable(brand.id())) << brand.id();
    }
    void everySkinHasItsPicture()
    {
        QFETCH(QString, id);
        // A window colour no picture uses: wherever it shows, the picture failed to cover.
        AppBrand brand = AppBrands::byId(id);
        brand.theme.windowBackground = QColor(255, 0, 255);
        auto *content = new QLabel(u"内容"_s);
        BrandBackground background(brand, content);
        QVERIFY(background.hasPicture());
        background.show();

        // The window colour would show through the veil, so the loop looks for the veiled magenta,
        // not the pure one.
        const QColor bare = composed(brand.theme.windowBackground, brand.backgroundTint, brand.tintOpacity);
        // Shapes of 3:1 and 1:3 force the picture to be cropped in each direction in turn. Every
        // third pixel both ways makes 30,000 samples per size.
        for (const QSize size : {QSize(900, 300), QSize(300, 900)}) {
            background.resize(size);
            QTRY_VERIFY(background.isPictureReady());
            const QImage picture = background.grab().toImage();
            QCOMPARE(content->geometry(), background.rect());
            for (int y = 0; y < size.height(); y += 3) {
                for (int x = 0; x < size.width(); x += 3) {
                    if (closeColors(picture.pixelColor(x, y), bare, 6))
                        QFAIL(qPrintable(u"window colour shows at %1,%2"_s.arg(x).arg(y)));
                }
            }
        }
    }

    // A wide area shows the top of the picture, a narrow one its middle columns.
    void pictureIsAnchoredAtTheTopCentre()
    {
        BrandBackground background(AppBrands::byId(u"brisken"_s));
        background.show();
        // QTRY_VERIFY returns without a value and so cannot stand in a lambda that returns an
        // image. A timeout gives a null image instead, which is checked before any pixel is read.
        const auto renderAt = [&](QSize size) {
            background.resize(size);
            if (!QTest::qWaitFor([&] { return background.isPictureReady(); }))
                return QImage();
            return background.grab().toImage();
        };
        const QImage whole = renderAt(QSize(900, 563)); // the picture's own proportions
        const QImage wide = renderAt(QSize(900, 300));
        const QImage narrow = renderAt(QSize(300, 563));
        QVERIFY(!whole.isNull() && !wide.isNull() && !narrow.isNull());

        // Average difference per channel, 0 to 255, between a part and the area of the full
        // picture that starts at offset. The offset plus the part's size must stay inside the full
        // picture.
        const auto meanDifference = [](const QImage &part, const QImage &full, QPoint offset) {
            qint64 total = 0, count = 0;
            for (int y = 0; y < part.height(); y += 4) {
                for (int x = 0; x < part.width(); x += 4) {
                    const QColor a = part.pixelColor(x, y),
                                 b = full.pixelColor(x + offset.x(), y + offset.y());
                    total +=
                        qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
                    ++count;
                }
            }
            return double(total) / double(count * 3);
        };
        QVERIFY2(meanDifference(wide, whole, {0, 0}) < 4, "the wide area does not show the top");
        // 131 is where a vertically centred crop would start: (563 - 300) / 2. A clear difference
        // there proves that the match at the top means something.
        QVERIFY2(meanDifference(wide, whole, {0, 131}) > 8, "the picture is too plain to tell");
        // (900 - 300) / 2 = 300 columns are cut on the left when the crop is centred.
        QVERIFY2(meanDifference(narrow, whole, {300, 0}) < 4, "the narrow area does not show the middle");
    }

    // While a resize settles, the last picture is stretched to cover; the new size follows.
    void resizeRendersAgainOnceSettled()
    {
        BrandBackground background(AppBrands::byId(u"tiraske"_s));
        background.resize(400, 250);
        background.show();
        QTRY_VERIFY(background.isPictureReady());
        // Created after the first picture is ready, so that render is not counted.
        QSignalSpy updates(&background, &BrandBackground::pictureUpdated);
        // Both resizes happen without a return to the event loop, so the first size is already out
        // of date when rendering can start.
        background.resize(420, 260);
        background.resize(500, 300);
        QVERIFY(!background.isPictureReady());
        const QImage stretched = background.grab().toImage();
        const QColor bare = composed(background.brand().theme.windowBackground,
                                     background.brand().backgroundTint, background.brand().tintOpacity);
        // One differing point is enough, since a pixel of the picture could match the bare colour
        // by chance.
        QVERIFY(!closeColors(stretched.pixelColor(499, 299), bare, 0) ||
                !closeColors(stretched.pixelColor(250, 150), bare, 0));
        QTRY_VERIFY(background.isPictureReady());
        QCOMPARE(updates.size(), 1); // one render for the settled size, none for the sizes in between
    }

    void switchingSkinsRepaintsThePicture()
    {
        BrandBackground background(AppBrands::byId(u"brisken"_s));
        background.resize(400, 250);
        background.show();
        QTRY_VERIFY(background.isPictureReady());
        const QImage light = background.grab().toImage();
        background.setBrand(AppBrands::byId(u"quenfield"_s));
        // Readiness has to drop at once; otherwise the wait below would pass on the old skin's
        // picture.
        QVERIFY(!background.isPictureReady());
        QTRY_VERIFY(background.isPictureReady());
        const QImage dark = background.grab().toImage();
        // Lightness runs from 0 to 255. The gap between 60 and 150 keeps a leftover picture from
        // passing as the new one.
        QVERIFY(light.pixelColor(200, 20).lightness() > 150);
        QVERIFY(dark.pixelColor(200, 20).lightness() < 60);
    }
};

QTEST_MAIN(BrandBackgroundTest)
#include "tst_brand_background.moc"
