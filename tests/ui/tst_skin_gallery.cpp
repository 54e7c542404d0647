// Renders a sample screen in every skin to PNG files for people to look at, and checks that every
// Chinese text the skins show has a glyph in the fonts the theme resolves to.

#include "app_motion.h"
#include "brand_background.h"
#include "brand_notifier.h"
#include "prompt_assist_copy.h"
#include "theme_controller.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Plain text keeps QLabel from reading markup into a skin's wording, so the text() checked for
// glyphs later is exactly what is drawn.
QLabel *label(const QString &text, TextRole role)
{
    auto *widget = new QLabel(text);
    widget->setTextFormat(Qt::PlainText);
    widget->setWordWrap(true);
    setTextStyle(widget, role);
    return widget;
}

// A screen with the pieces every screen is made of, worded by the skin.
QWidget *buildSampleScreen(const AppBrand &brand, const AppTheme &theme)
{
    // The widgets here are made without parents; the layouts put them below `content`, and that
    // goes into the background. This is how findChildren() in sampleScreen reaches every one of
    // them.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(28, 12, 28, 24);
    column->setSpacing(12);

    auto *titleBar = new QWidget;
    setThemeRole(titleBar, ThemeRole::titleBar);
    auto *titleRow = new QHBoxLayout(titleBar);
    titleRow->setContentsMargins(0, 8, 0, 8);
    auto *title = new QLabel(brand.materializeTitle);
    title->setTextFormat(Qt::PlainText);
    setThemeRole(title, ThemeRole::title);
    titleRow->addWidget(title);
    column->addWidget(titleBar);

    auto *tabs = new QTabBar;
    for (const QString &tab : {brand.galleryTab, brand.materializeTab, brand.recallTab, brand.compendiumTab})
        tabs->addTab(tab);
    // The second tab is chosen so that the picture shows a selected tab with others on both sides
    // of it.
    tabs->setCurrentIndex(1);
    tabs->setDrawBase(false);
    column->addWidget(tabs, 0, Qt::AlignHCenter);

    column->addWidget(label(brand.appName, TextRole::headlineSmall));

    auto *card = new QFrame;
    card->setObjectName(u"sampleCard"_s);
    setThemeRole(card, ThemeRole::card);
    // Asked of the theme object directly, unlike the roles set by name; this call is the reason
    // the function takes a theme besides the brand.
    theme.applyCardElevation(card);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(20, 18, 20, 18);
    inner->setSpacing(10);
    inner->addWidget(label(brand.materializePromptLabel, TextRole::titleMedium));
    // This empty field shows the hint and the next one shows typed text. It is named so that
    // sampleScreen can give it the focus, which puts a focused and an unfocused field in one
    // picture.
    auto *prompt = new QLineEdit;
    prompt->setObjectName(u"prompt"_s);
    prompt->setPlaceholderText(brand.materializePromptHint);
    inner->addWidget(prompt);
    auto *filled = new QLineEdit(u"一座漂浮在云海之上的城堡，黄昏，金色光线"_s);
    inner->addWidget(filled);
    inner->addWidget(label(brand.materializeQuotaLabel + u"：剩余 12 / 20 · "_s + brand.materializeBusy,
                           TextRole::bodySmall));
    auto *divider = new QFrame;
    setThemeRole(divider, ThemeRole::divider);
    inner->addWidget(divider);
    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    // Left in the default kind, so that the row shows all three looks side by side: default,
    // outlined and text.
    actions->addWidget(new QPushButton(brand.materializeAction));
    auto *retry = new QPushButton(u"重试"_s);
    setButtonKind(retry, ButtonKind::outlined);
    actions->addWidget(retry);
    auto *recall = new QPushButton(brand.recallAction);
    setButtonKind(recall, ButtonKind::text);
    actions->addWidget(recall);
    // Takes up the spare width, so the buttons keep their natural size at the left.
    actions->addStretch();
    inner->addLayout(actions);
    column->addWidget(card);

    column->addWidget(label(brand.compendiumTitle, TextRole::titleLarge));
    // Several slots are run together into one sentence, so the picture shows how a skin's words
    // read and wrap in a longer text.
    column->addWidget(label(brand.compendiumEmpty + u"。"_s + brand.recallPickHint + u"，或在"_s +
                                brand.galleryTab + u"中浏览他人的作品。"_s,
                            TextRole::bodyMedium));
    column->addWidget(
        label(brand.collectionsTitle + u" · "_s + brand.recallQuotaLabel + u" · "_s + brand.consoleTitle,
              TextRole::bodySmall));
    column->addStretch();
    // Has no parent, so the caller owns it and everything below it.
    return new BrandBackground(brand, content);
}

} // namespace

// The two tests complete each other: sampleScreen checks the fonts that real widgets resolve but
// just the words it shows, while everyWordingHasGlyphs also covers slots missing from that screen,
// such as the login title, using the theme's fonts alone.
class SkinGalleryTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first picture is saved; if the folder can't be made, QTest skips the
    // tests.
    void initTestCase() { QVERIFY(QDir().mkpath(screensFolder())); }

    void sampleScreen_data()
    {
        QTest::addColumn<QString>("id");
        // One row for each skin, named by its id, so a new skin is covered without a change here.
        for (const AppBrand &brand : AppBrands::all())
            QTest::newRow(qPrintable(brand.id())) << brand.id();
    }
    void sampleScreen()
    {
        QFETCH(QString, id);
        // Each object below uses ones declared before it, so the order matters on the way out too:
        // they are destroyed from the last to the first. Being local, they give each skin
        // preferences of its own.
        ScopedEnv still(AppMotion::environmentVariable, "1");
        TempPreferences preferences;
        BrandNotifier brands(*preferences.store);
        AppMotion motion(*preferences.store);
        ThemeController themes(*qApp, brands, motion);
        // Set after the controller is built, so the theme arrives by a change of skin as it does
        // in a running application. The theme is read below, after this call.
        brands.setBrand(id);
        const AppBrand &brand = brands.brand();
        // Stops a skin that was not taken over from being drawn and saved under the wrong name.
        QCOMPARE(brand.id(), id);

        // Declared after the controller, so the screen is gone before the theme it was built with.
        std::unique_ptr<QWidget> screen(buildSampleScreen(brand, themes.theme()));
        screen->resize(720, 640);
        screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(screen.get()));
        screen->activateWindow();
        // Needs the window to be active, which is why it comes after activateWindow().
        screen->findChild<QLineEdit *>(u"prompt"_s)->setFocus();
        auto *background = qobject_cast<BrandBackground *>(screen.get());
        // The background picture becomes ready some time after the screen is shown; without
        // waiting, the saved file could lack it.
        QTRY_VERIFY(background->isPictureReady());

        const QString path = QDir(screensFolder()).absoluteFilePath(u"skin_%1.png"_s.arg(id));
        QVERIFY(screen->grab().save(path));
        qInfo("rendered %s", qPrintable(QDir::toNativeSeparators(path)));

        // Every text on the screen, in the font each widget resolved.
        QStringList problems;
        // Gathers the problems instead of failing at the first, so one run lists every text with a
        // missing glyph. It is used after the screen is shown, when the widgets have their final
        // fonts.
        const auto check = [&](const QWidget *widget, const QString &text) {
            const QString missing = missingGlyphs(widget->font(), text);
            if (!missing.isEmpty())
                problems << u"%1 in \"%2\""_s.arg(missing, text);
        };
        for (const QLabel *widget : screen->findChildren<QLabel *>())
            check(widget, widget->text());
        for (const QPushButton *widget : screen->findChildren<QPushButton *>())
            check(widget, widget->text());
        // Typed text and hint are checked together, though just one of them shows at a time. They
        // can be joined without a separator, since glyphs are looked up by character.
        for (const QLineEdit *widget : screen->findChildren<QLineEdit *>())
            check(widget, widget->text() + widget->placeholderText());
        for (const QTabBar *widget : screen->findChildren<QTabBar *>()) {
            for (int i = 0; i < widget->count(); ++i)
                check(widget, widget->tabText(i));
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u"; "_s)));
    }

    // The wording of every slot of every skin and of its prompt assist, in the regular and the heavy weight of the theme font.
    void everyWordingHasGlyphs()
    {
        for (const AppBrand &brand : AppBrands::all()) {
            // Made straight from the brand, with no controller or widget, so no skin has to be put
            // on.
            const AppTheme theme(brand);
            // The slots are listed by hand: a new one in AppBrand is not checked until it is added
            // here. The prompt assist hands over its own full list.
            const QString all = QStringList{brand.appName,           brand.loginTitle,
                                            brand.materializeTab,    brand.recallTab,
                                            brand.compendiumTab,     brand.galleryTab,
                                            brand.collectionsTitle,  brand.materializeTitle,
                                            brand.recallTitle,       brand.compendiumTitle,
                                            brand.galleryTitle,      brand.materializePromptLabel,
                                            brand.recallPromptLabel, brand.materializePromptHint,
                                            brand.recallPromptHint,  brand.materializeQuotaLabel,
                                            brand.recallQuotaLabel,  brand.materializeAction,
                                            brand.recallAction,      brand.materializeBusy,
                                            brand.recallBusy,        brand.materializeFailedTitle,
                                            brand.recallFailedTitle, brand.materializeVerb,
                                            brand.recallVerb,        brand.compendiumEmpty,
                                            brand.recallPickHint,    brand.consoleTitle}
                                    .join(QString()) +
                                PromptAssistCopy::of(brand).allTexts().join(QString());
            for (const TextRole role : {TextRole::bodyMedium, TextRole::headlineSmall}) {
                const QString missing = missingGlyphs(theme.textStyle(role).font, all);
                // Ends the test at the first gap and names the skin and the characters that have
                // no glyph.
                QVERIFY2(missing.isEmpty(), qPrintable(brand.id() + u": "_s + missing));
            }
        }
    }
};

QTEST_MAIN(SkinGalleryTest)
#include "tst_skin_gallery.moc"
