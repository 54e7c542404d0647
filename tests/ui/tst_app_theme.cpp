/*
 * Checks the theme built from each skin in two ways: as values read from AppTheme, and as pixels
 * and polished properties of real widgets under its palette and stylesheet. Rows name a skin by
 * id; the test looks it up with AppBrands::byId and builds its own AppTheme, so rows share no
 * theme. The contrast test first works out the surfaces text can lie on, from the brand's tint and
 * the theme's translucent fills, and then measures each text colour against them. The pixel tests
 * must show their window and wait for its exposure before they grab it, because layout and styling
 * settle only then.
 */
#include "app_theme.h"
#include "ui_test_support.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

using namespace kavrel;
using namespace Qt::Literals::StringLiterals;

// Qt Test finds the private slots by name and runs a slot ending in _data before its namesake to
// fill the rows. Renaming one of a pair without the other breaks that link.
class AppThemeTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The numbers that tell the four theme builders apart.
    void keyNumbers_data()
    {
        // Values streamed into a row are matched to these columns by position and exact type. That
        // is why radii are written 22.0 and not 22: an int in a qreal column stops the run.
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("headline");
        QTest::addColumn<qreal>("cardRadius");
        QTest::addColumn<qreal>("fieldRadius");
        QTest::addColumn<QSize>("buttonPadding");
        QTest::addColumn<qreal>("bevel");
        QTest::addColumn<int>("titleSize");
        QTest::addColumn<QColor>("buttonText");
        QTest::addColumn<QColor>("error");

        const QColor white(Qt::white), black(Qt::black);
        QTest::newRow("kavrel: own light") << u"kavrel"_s << false << 25 << 22.0 << 16.0 << QSize(24, 14)
                                           << 0.0 << 22 << white << QColor::fromRgb(0xA23535);
        QTest::newRow("halvor: light") << u"halvor"_s << false << 25 << 8.0 << 8.0 << QSize(22, 14) << 0.0
                                       << 20 << white << QColor::fromRgb(0xA23535);
        QTest::newRow("quenfield: dark") << u"quenfield"_s << true << 26 << 8.0 << 8.0 << QSize(22, 14) << 0.0
                                         << 20 << black << QColor::fromRgb(0xFF6B6B);
        QTest::newRow("brisken: light") << u"brisken"_s << false << 25 << 8.0 << 8.0 << QSize(22, 14) << 0.0
                                        << 20 << white << QColor::fromRgb(0xA23535);
        QTest::newRow("pellow: dark") << u"pellow"_s << true << 26 << 8.0 << 8.0 << QSize(22, 14) << 0.0 << 20
                                      << black << QColor::fromRgb(0xFF6B6B);
        QTest::newRow("morlan: light") << u"morlan"_s << false << 25 << 8.0 << 8.0 << QSize(22, 14) << 0.0
                                       << 20 << white << QColor::fromRgb(0xA23535);
        // The button text here has a real hue, 190 for 0x00D2FF, so a wrong tint would show. White
        // and black have no hue (hslHue() gives -1), so the other rows only demand some grey.
        QTest::newRow("tiraske: own dark")
            << u"tiraske"_s << true << 26 << 4.0 << 4.0 << QSize(24, 16) << 10.0 << 20
            << QColor::fromRgb(0x00D2FF) << QColor::fromRgb(0xCF6679);
    }
    void keyNumbers()
    {
        QFETCH(QString, id);
        QFETCH(bool, dark);
        QFETCH(int, headline);
        QFETCH(qreal, cardRadius);
        QFETCH(qreal, fieldRadius);
        QFETCH(QSize, buttonPadding);
        QFETCH(qreal, bevel);
        QFETCH(int, titleSize);
        QFETCH(QColor, buttonText);
        QFETCH(QColor, error);

        // An id that matched no skin would be hard to notice from here on, so the ids in the rows
        // have to be spelled exactly as in AppBrands.
        const AppBrand &brand = AppBrands::byId(id);
        const AppTheme theme(brand);
        QCOMPARE(theme.isDark(), dark);
        QCOMPARE(theme.textStyle(TextRole::headlineSmall).font.pixelSize(), headline);
        QCOMPARE(theme.card().radius, cardRadius);
        QCOMPARE(theme.field().radius, fieldRadius);
        QCOMPARE(theme.button().padding, buttonPadding);
        QCOMPARE(theme.button().bevel, bevel);
        QCOMPARE(theme.titleBar().title.font.pixelSize(), titleSize);
        // Text colours keep their hue; some are darker or lighter so that they read (see below).
        QCOMPARE(theme.button().foreground.hslHue(), buttonText.hslHue());
        // Hue alone is compared, so lightness may move: 0xA23535 and 0xFF6B6B both have hue 0,
        // while 0xCF6679 has 349.
        QCOMPARE(theme.scheme().error.hslHue(), error.hslHue());

        // Shared by every theme.
        const QColor primary = brand.theme.primary;
        QCOMPARE(theme.scheme().primary, primary);
        QCOMPARE(theme.scheme().windowBackground, brand.theme.windowBackground);
        // The expected values go through withOpacity as well, because QColor equality compares
        // 16-bit channels and an alpha rounded in another way would fail.
        QCOMPARE(theme.scheme().outline, withOpacity(primary, 0.32));
        QCOMPARE(theme.scheme().outlineVariant, withOpacity(primary, 0.14));
        QCOMPARE(theme.divider().color, withOpacity(primary, 0.16));
        QCOMPARE(theme.field().focusedBorder, primary);
        QCOMPARE(theme.field().focusedBorderWidth, 2.0);
        QCOMPARE(theme.palette().color(QPalette::Window), brand.theme.windowBackground);
        QCOMPARE(theme.palette().color(QPalette::Highlight), primary);
        QCOMPARE(theme.font().families(), AppTheme::fontFamilies());
        QCOMPARE(theme.textStyle(TextRole::bodySmall).font.pixelSize(), 12);
        QCOMPARE(theme.textStyle(TextRole::titleLarge).font.weight(), QFont::Weight(600));
    }

    void contrastRatios()
    {
        // Black on white is (1 + 0.05) / (0 + 0.05) = 21, the top of the scale. Equal colours give
        // 1.0, the bottom.
        QCOMPARE(qRound(contrastRatio(Qt::black, Qt::white)), 21);
        QCOMPARE(contrastRatio(Qt::white, Qt::white), 1.0);
        // A mid grey proves that channels are made linear before they are weighted: 0x77 has
        // luminance 0.184, and 1.05 / 0.234 is 4.48. Using 0x77 / 255 = 0.467 directly would give
        // about 2.03.
        QVERIFY(qAbs(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white) - 4.48) < 0.01);
        // A translucent text is measured as it shows: mixed with what is under it.
        QCOMPARE(contrastRatio(withOpacity(Qt::black, 0.0), Qt::white), 1.0);
    }

    // Every text colour of every skin against every surface it is drawn on: the background however
    // its picture looks (the veil over a black and over a white picture), cards on it and the dialog
    // panel; hints inside the fields on those. 4.5:1, and 3:1 for text of 24 px and more. Focus
    // rings stand out 3:1; a dialog stands out from the dimmed page as well as in the default skin.
    void everyTextReadsOnItsSurface_data()
    {
        QTest::addColumn<QString>("id");
        // One row per skin in the list, so a skin added there is covered without a change here.
        // newRow copies the tag, so the temporary behind qPrintable may go.
        for (const AppBrand &brand : AppBrands::all())
            QTest::newRow(qPrintable(brand.id())) << brand.id();
    }
    void everyTextReadsOnItsSurface()
    {
        QFETCH(QString, id);
        const AppBrand &brand = AppBrands::byId(id);
        const AppTheme theme(brand);
        const QColor veil = withOpacity(brand.backgroundTint, brand.tintOpacity);
        // Mixing is linear in each channel, so a pixel of a picture ends up between these two.
        // With a tint opacity of 0.8, for example, they lie 51 steps apart in each channel (0.2 ×
        // 255).
        const QList<QColor> backdrops{composedOver(Qt::black, veil), composedOver(Qt::white, veil)};
        // A copy, because the loop below appends to surfaces while it walks backdrops. It ends
        // with five entries: two backdrops, the dialog panel and a card on each backdrop.
        QList<QColor> surfaces = backdrops;
        surfaces << theme.scheme().dialogSurface;
        for (const QColor &backdrop : backdrops)
            surfaces << composedOver(backdrop, theme.card().fill);
        QList<QColor> fields;
        // as_const keeps the range-for from detaching the Qt list. Each surface yields one field
        // colour, so fields has five entries too.
        for (const QColor &surface : std::as_const(surfaces))
            fields << composedOver(surface, theme.field().fill);

        // QVERIFY2 returns from the lambda only: a text that fails ends its own loop, the row is
        // marked failed, and the texts after it are still measured. The margin of 0.005 lets 4.497
        // count as 4.5.
        const auto check = [](const char *what, const QColor &text, const QList<QColor> &under, qreal needed) {
            for (const QColor &background : under) {
                const qreal ratio = contrastRatio(text, background);
                // The first arg() call fills %1 to %3 together and leaves %4 for the ratio. The
                // text is printed with its alpha, since a translucent colour can fail through its
                // alpha alone.
                QVERIFY2(ratio >= needed - 0.005, qPrintable(u"%1 %2 on %3: %4"_s.arg(QLatin1String(what), text.name(QColor::HexArgb), background.name()).arg(ratio)));
            }
        };
        // headlineSmall, at 25 or 26 px, needs 3.0. A font sized in points reports a pixelSize()
        // of -1 and so falls under the stricter 4.5.
        const auto needed = [](const QFont &font) { return font.pixelSize() >= 24 ? 3.0 : 4.5; };
        for (const TextRole role : {TextRole::headlineSmall, TextRole::titleLarge, TextRole::titleMedium,
                                    TextRole::bodyLarge, TextRole::bodyMedium, TextRole::bodySmall,
                                    TextRole::labelLarge}) {
            const TextStyle &style = theme.textStyle(role);
            check(qPrintable(textRoleName(role)), style.color, surfaces, needed(style.font));
        }
        check("field label", theme.field().label.color, surfaces, 4.5);
        check("field hint", theme.field().hint.color, fields, 4.5);
        check("link", theme.scheme().primaryText, surfaces, 4.5);
        check("error", theme.scheme().error, surfaces, 4.5);
        check("title", theme.titleBar().title.color, surfaces, 4.5);
        // A filled button's caption is measured on the fill alone. At alpha 0 the surface shows
        // through, so the caption has to read on all five surfaces.
        if (theme.button().background.alpha() > 0)
            check("button caption", theme.button().foreground, {theme.button().background}, 4.5);
        else
            check("button caption", theme.button().foreground, surfaces, 4.5);
        check("focus ring", theme.scheme().focusRing, surfaces, 3.0);
        // The palette hands the same colours to plain widgets.
        QCOMPARE(theme.palette().color(QPalette::Link), theme.scheme().primaryText);
        QCOMPARE(theme.palette().color(QPalette::PlaceholderText), theme.field().hint.color);

        // A dark skin's dialog panel over the page dimmed by the scrim (the page: the window background
        // under the veil) separates at least as well as the default skin's light one.
        const auto separation = [](const AppTheme &t) {
            // The order of the layers matters: window background, then veil, then scrim, since the
            // scrim dims the page after it has been tinted. The brand is taken from the theme
            // passed in, so the same steps serve both sides of the comparison.
            const AppBrand &b = t.brand();
            const QColor page = composedOver(b.theme.windowBackground, withOpacity(b.backgroundTint, b.tintOpacity));
            return contrastRatio(t.scheme().dialogSurface, composedOver(page, t.scheme().scrim));
        };
        // The bar is measured from the default skin and not written as a number, so changing that
        // skin's scrim or dialog surface moves the requirement for every dark skin.
        const qreal wanted = separation(AppTheme(AppBrands::byId(u"kavrel"_s)));
        if (theme.isDark())
            QVERIFY2(separation(theme) >= wanted, qPrintable(u"dialog %1: %2 against %3"_s.arg(
                                                          theme.scheme().dialogSurface.name()).arg(separation(theme)).arg(wanted)));
    }

    void fontFamiliesInFallbackOrder()
    {
        // Qt goes down the family list when a glyph is missing, so the order decides which font
        // draws Chinese text. Comparing lists catches a swapped pair as well as a missing name.
        QCOMPARE(AppTheme::fontFamilies(),
                 QStringList({"sans-serif", "PingFang SC", "Hiragino Sans GB", "Noto Sans CJK SC",
                              "Source Han Sans SC", "Microsoft YaHei", "WenQuanYi Micro Hei"}));
    }

    // Qt skips a stylesheet it cannot parse with nothing but a warning, leaving screens unstyled.
    void styleSheetParsesAndStyles_data()
    {
        QTest::addColumn<QString>("id");
        for (const AppBrand &brand : AppBrands::all())
            QTest::newRow(qPrintable(brand.id())) << brand.id();
    }
    void styleSheetParsesAndStyles()
    {
        QFETCH(QString, id);
        // Has to come before anything is styled, because a warning logged earlier would not count.
        // Besides both spellings of stylesheet, the pattern catches any warning that contains
        // "parse", in either case.
        QTest::failOnWarning(
            QRegularExpression(u"style ?sheet|parse"_s, QRegularExpression::CaseInsensitiveOption));
        const AppTheme theme(AppBrands::byId(id));

        // The window lives on the stack and becomes the parent of what is added to its layout, so
        // the widgets made with new are deleted with it.
        QWidget window;
        window.setPalette(theme.palette());
        window.setStyleSheet(theme.styleSheet());
        auto *layout = new QVBoxLayout(&window);
        auto *title = new QLabel(u"标题"_s);
        // Roles are given before the widgets join the window, so the window's stylesheet first
        // reaches them with the role in place.
        setThemeRole(title, ThemeRole::title);
        auto *card = new QFrame;
        setThemeRole(card, ThemeRole::card);
        // An empty frame has next to no size of its own. The minimum keeps the centre sampled
        // below well away from the border.
        card->setMinimumSize(200, 60);
        auto *divider = new QFrame;
        setThemeRole(divider, ThemeRole::divider);
        auto *body = new QLabel(u"正文"_s);
        setTextStyle(body, TextRole::bodySmall);
        auto *outlined = new QPushButton(u"重试"_s);
        setButtonKind(outlined, ButtonKind::outlined);
        auto *tabs = new QTabBar;
        tabs->addTab(u"画廊"_s);
        auto *progress = new QProgressBar;
        progress->setValue(40);
        // The element type is spelled out because the pointers are of different classes and a
        // plain braced list could not be deduced. The field, text, button and scroll widgets are
        // here so that their rules get applied under failOnWarning.
        for (QWidget *widget : std::initializer_list<QWidget *>{title, card, divider, body, new QLineEdit,
                                                                new QTextEdit, new QPushButton(u"开始"_s),
                                                                outlined, tabs, progress, new QScrollArea})
            layout->addWidget(widget);
        window.resize(360, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Widget coordinates are used directly as image coordinates below, which holds at a device
        // pixel ratio of 1.
        const QImage picture = window.grab().toImage();

        // rgba() compares 8 bits per channel. QColor's own equality also looks at the colour spec
        // and 16-bit channels, so two colours that look the same could differ.
        QCOMPARE(body->palette().color(QPalette::WindowText).rgba(),
                 theme.textStyle(TextRole::bodySmall).color.rgba());
        QCOMPARE(body->font().pixelSize(), 12);
        QCOMPARE(title->font().pixelSize(), theme.titleBar().title.font.pixelSize());
        // A QLabel starts left-aligned and nothing here sets an alignment, so the centring has to
        // come from the title styling.
        QCOMPARE(title->alignment(), Qt::AlignCenter);
        // The divider takes its space with the line inside it.
        QCOMPARE(divider->height(), theme.divider().space);
        // The card's fill shows in its middle, over the window's colour.
        const QColor fill = theme.card().fill;
        // The fill is translucent, so the expected pixel is the window colour mixed with it by its
        // alpha. The card is a direct child of the window, so its geometry is already in the
        // picture's coordinates.
        const QColor expected = test::composed(theme.scheme().windowBackground, fill.toRgb(), fill.alphaF());
        const QColor seen = picture.pixelColor(card->geometry().center());
        QVERIFY2(test::closeColors(seen, expected), qPrintable(seen.name() + u" vs "_s + expected.name()));
        QMenu menu;
        menu.addAction(u"选项"_s);
        menu.ensurePolished();
    }

    // Stylesheet borders are whole pixels: a card border of 1.5 takes two, thinned so that the
    // ink stays that of 1.5; 0.5 takes one.
    void cardBorderWidth_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("pixels");
        // Keeping the ink of 1.5 on two pixels means each carries three quarters of the strength:
        // 2 × 0.75 = 1.5.
        QTest::newRow("kavrel: 1.5") << u"kavrel"_s << 1.5 << 2;
        QTest::newRow("halvor: 1") << u"halvor"_s << 1.0 << 1;
        QTest::newRow("tiraske: 0.5") << u"tiraske"_s << 0.5 << 1;
    }
    void cardBorderWidth()
    {
        QFETCH(QString, id);
        QFETCH(qreal, width);
        QFETCH(int, pixels);
        const AppTheme theme(AppBrands::byId(id));
        // The theme keeps the fractional width; whole pixels come in only with the stylesheet, so
        // both are checked.
        QCOMPARE(theme.card().borderWidth, width);

        QWidget window;
        window.setPalette(theme.palette());
        window.setStyleSheet(theme.styleSheet());
        auto *card = new QFrame(&window);
        setThemeRole(card, ThemeRole::card);
        // No layout, so the card starts at exactly x = 20 and leaves a 20-pixel margin in which
        // (5, 5) shows the bare window.
        card->setGeometry(20, 20, 200, 100);
        window.resize(240, 140);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QImage picture = window.grab().toImage();
        // Both reference colours are read from the picture itself, so a translucent fill needs no
        // calculation here.
        const QColor inside = picture.pixelColor(card->geometry().center());
        const QColor outside = picture.pixelColor(5, 5);
        // Along the middle of the left side: the pixels that are neither the window nor the fill.
        int border = 0;
        // Runs from x = 18 to 25. For a border of 1.5, pixels 18 and 19 are window, 20 and 21
        // border and 22 to 25 fill, which counts 2. At middle height the rounded corners are out
        // of the way.
        for (int x = card->x() - 2; x < card->x() + 6; ++x) {
            const QColor seen = picture.pixelColor(x, card->geometry().center().y());
            if (!test::closeColors(seen, inside) && !test::closeColors(seen, outside))
                ++border;
        }
        QCOMPARE(border, pixels);
    }
};

// QTEST_MAIN supplies the application object the widgets need. The moc output is included after it
// because the Q_OBJECT class is declared in a .cpp; without it the link fails.
QTEST_MAIN(AppThemeTest)
#include "tst_app_theme.moc"
