/*
 * Drives brand changes through a real notifier and theme controller, then checks the application's
 * palette, font and style sheet and the pixels of open windows. Each test builds its own Graph,
 * whose argument becomes the value of the motion environment variable, and calls setBrand on it.
 * With "1" the new look must be there as soon as setBrand returns. With "0" a SnapshotOverlay
 * covers the window with the old look until the controller reports that the transition is over.
 */
#include "app_motion.h"
#include "brand_notifier.h"
#include "motion_effect.h"
#include "theme_controller.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The program's object graph, as far as themes go.
struct Graph
{
    explicit Graph(const QByteArray &reducedMotion)
        : env(AppMotion::environmentVariable, reducedMotion), brands(*preferences.store),
          motion(*preferences.store), controller(*qApp, brands, motion)
    {
    }
    // Members are built in this order, whatever the initialiser list says: the variable is set
    // before motion exists, and the preferences exist before their store is handed to brands and
    // motion. Destruction runs backwards, so the controller goes before the objects it was given.
    ScopedEnv env;
    TempPreferences preferences;
    BrandNotifier brands;
    AppMotion motion;
    ThemeController controller;
};

QList<SnapshotOverlay *> overlaysOf(QWidget *window)
{
    return window->findChildren<SnapshotOverlay *>(Qt::FindDirectChildrenOnly);
}

} // namespace

class ThemeControllerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void appliesTheActiveSkin()
    {
        Graph graph("1");
        graph.brands.setBrand(u"morlan"_s);
        const AppTheme &theme = graph.controller.theme();
        // Addresses are compared, so the theme must refer to the registered brand itself; an equal
        // copy would fail.
        QCOMPARE(&theme.brand(), &AppBrands::byId(u"morlan"_s));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor::fromRgb(0xF5F0E8));
        QCOMPARE(QApplication::font().families(), AppTheme::fontFamilies());
        QCOMPARE(qApp->styleSheet(), theme.styleSheet());
    }

    // Raised buttons wear the primary colour (darkened where their caption needs it), inside the
    // space kept free for the focus ring; the "tiraske" ones are outlined with two corners cut.
    void raisedButtons_data()
    {
        QTest::addColumn<QString>("id");
        for (const AppBrand &brand : AppBrands::all())
            QTest::newRow(qPrintable(brand.id())) << brand.id();
    }
    void raisedButtons()
    {
        QFETCH(QString, id);
        Graph graph("1");
        graph.brands.setBrand(id);
        const AppTheme &theme = graph.controller.theme();
        const QColor primary = theme.scheme().primary;
        const int ring = AppTheme::focusRingSpace;

        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *button = new QPushButton(u"开始"_s);
        layout->addWidget(button);
        window.resize(240, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Only the button's rectangle is grabbed, so (0, 0) in the picture is the button's corner,
        // not the window's. The sample points are logical coordinates and match image pixels at a
        // device pixel ratio of 1.
        const QImage picture = window.grab(button->geometry()).toImage();
        const QSize size = button->size();
        QVERIFY(size.height() >= theme.button().padding.height() * 2 + 12);

        if (theme.button().bevel > 0) {
            const QColor windowColour = theme.scheme().windowBackground;
            // Cut corners show what is behind; the other corners are drawn by the border.
            QVERIFY(closeColors(picture.pixelColor(ring + 1, ring + 1), windowColour, 12));
            // Mirrors ring + 1 from the far edge: with a width of 100 and a ring of 3, x = 4 has
            // four pixels before it and x = 95 has four after it.
            QVERIFY(closeColors(picture.pixelColor(size.width() - ring - 2, size.height() - ring - 2), windowColour, 12));
            QVERIFY(closeColors(picture.pixelColor(size.width() - ring - 2, ring + 1), primary, 60));
            QVERIFY(closeColors(picture.pixelColor(ring + 1, size.height() - ring - 2), primary, 60));
            // Transparent inside.
            QVERIFY(closeColors(picture.pixelColor(ring + 8, size.height() / 2), windowColour, 12));
        } else {
            const QColor fill = picture.pixelColor(ring + 6, size.height() / 2);
            QVERIFY(closeColors(fill, theme.button().background, 4));
            // Darkening changes lightness but keeps the hue, so the hue is what ties the fill to
            // the primary colour. For greys hslHue() is -1, so two greys match.
            QVERIFY(qAbs(fill.hslHue() - primary.hslHue()) <= 3);
        }
    }

    // Observers subscribe after the controller, as screens do: they see the new theme in place.
    void skinChangeFadesTheOldLookOut()
    {
        Graph graph("0");
        QWidget window;
        window.resize(320, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QColor paletteSeenByObserver;
        graph.brands.brandProvider().observe(&window, [&](const AppBrand *, const AppBrand *) {
            paletteSeenByObserver = QApplication::palette().color(QPalette::Window);
        });

        // No event loop runs between this call and the checks on the observer and the overlay, so
        // setBrand must have done all that work before it returns.
        graph.brands.setBrand(u"pellow"_s);

        QCOMPARE(paletteSeenByObserver, QColor::fromRgb(0x0D0D0D));
        QVERIFY(graph.controller.isTransitioning());
        QCOMPARE(overlaysOf(&window).size(), 1);
        SnapshotOverlay *overlay = overlaysOf(&window).constFirst();
        QCOMPARE(overlay->geometry(), window.rect());
        // The old, light look is on top at first.
        const QImage start = window.grab().toImage();
        QVERIFY(start.pixelColor(160, 100).lightness() > 200);

        // A screen rebuilt meanwhile stays under the fade.
        auto *rebuilt = new QLabel(u"新界面"_s, &window);
        rebuilt->show();
        // A new child is appended to children(), which is also the stacking order, so the label
        // starts above the overlay. The retry lets events run until the overlay is last again.
        QTRY_COMPARE(window.children().constLast(), static_cast<QObject *>(overlay));

        QTRY_VERIFY_WITH_TIMEOUT(!graph.controller.isTransitioning(), AppMotion::theme.durationMs * 5);
        QVERIFY(overlaysOf(&window).isEmpty());
        QVERIFY(window.grab().toImage().pixelColor(160, 100).lightness() < 40);
    }

    void reducedMotionSwitchesAtOnce()
    {
        Graph graph("1");
        QWidget window;
        window.resize(320, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        graph.brands.setBrand(u"quenfield"_s);
        QVERIFY(!graph.controller.isTransitioning());
        QVERIFY(overlaysOf(&window).isEmpty());
        QVERIFY(window.grab().toImage().pixelColor(160, 100).lightness() < 40);
    }

    // Switching again mid-fade starts from what is on screen and leaves one fade per window.
    void quickSwitchesKeepOneFade()
    {
        Graph graph("0");
        QWidget window;
        window.resize(320, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        graph.brands.setBrand(u"pellow"_s);
        graph.brands.setBrand(u"brisken"_s);
        QCOMPARE(overlaysOf(&window).size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!graph.controller.isTransitioning(), AppMotion::theme.durationMs * 5);
        // An exact match, unlike the lightness limits above: any trace of an earlier look left
        // over the window would change this pixel.
        QCOMPARE(window.grab().toImage().pixelColor(160, 100), QColor::fromRgb(0xF0F7F6));
    }
};

QTEST_MAIN(ThemeControllerTest)
#include "tst_theme_controller.moc"
