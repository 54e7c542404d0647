/*
 * Checks the skins behind AppBrands: lookup by id, the order of the list, and the wording, colours
 * and radii that skins carry. Lookups go through byId(), which falls back to the kavrel skin, and
 * of(), which must lead to the same objects that all() lists. The completeness test runs the skins
 * against textSlots(), a list kept by hand, so a new text slot is checked only once it is added
 * there. No widgets are made, and a core application is enough to run the tests.
 */
#include "app_brand.h"

#include <QSet>
#include <QTest>

#include <optional>

using namespace kavrel;
using namespace Qt::Literals::StringLiterals;

namespace {

// Every text slot of a skin, named for failure messages.
const std::vector<std::pair<const char *, QString AppBrand::*>> &textSlots()
{
    // Built on the first call and then shared. The pointers to members let one loop read the same
    // slot from any skin as brand.*slot.
    static const std::vector<std::pair<const char *, QString AppBrand::*>> list{
        {"appName", &AppBrand::appName},
        {"loginTitle", &AppBrand::loginTitle},
        {"materializeTab", &AppBrand::materializeTab},
        {"recallTab", &AppBrand::recallTab},
        {"compendiumTab", &AppBrand::compendiumTab},
        {"galleryTab", &AppBrand::galleryTab},
        {"collectionsTitle", &AppBrand::collectionsTitle},
        {"materializeTitle", &AppBrand::materializeTitle},
        {"recallTitle", &AppBrand::recallTitle},
        {"compendiumTitle", &AppBrand::compendiumTitle},
        {"galleryTitle", &AppBrand::galleryTitle},
        {"materializePromptLabel", &AppBrand::materializePromptLabel},
        {"recallPromptLabel", &AppBrand::recallPromptLabel},
        {"materializePromptHint", &AppBrand::materializePromptHint},
        {"recallPromptHint", &AppBrand::recallPromptHint},
        {"materializeQuotaLabel", &AppBrand::materializeQuotaLabel},
        {"recallQuotaLabel", &AppBrand::recallQuotaLabel},
        {"materializeAction", &AppBrand::materializeAction},
        {"recallAction", &AppBrand::recallAction},
        {"materializeBusy", &AppBrand::materializeBusy},
        {"recallBusy", &AppBrand::recallBusy},
        {"materializeFailedTitle", &AppBrand::materializeFailedTitle},
        {"recallFailedTitle", &AppBrand::recallFailedTitle},
        {"materializeVerb", &AppBrand::materializeVerb},
        {"recallVerb", &AppBrand::recallVerb},
        {"compendiumEmpty", &AppBrand::compendiumEmpty},
        {"recallPickHint", &AppBrand::recallPickHint},
        {"consoleTitle", &AppBrand::consoleTitle},
        {"backgroundAsset", &AppBrand::backgroundAsset},
    };
    return list;
}

} // namespace

class AppBrandTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void byId_data()
    {
        // Optional, so that a missing id and an empty one are separate rows; both must end at the
        // default skin.
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<QString>("expected");
        for (const QString &id :
             {u"kavrel"_s, u"halvor"_s, u"quenfield"_s, u"brisken"_s, u"pellow"_s, u"morlan"_s, u"tiraske"_s})
            QTest::addRow("%s", qPrintable(id)) << std::optional<QString>(id) << id;
        QTest::newRow("unknown id") << std::optional<QString>(u"aurora"_s) << u"kavrel"_s;
        QTest::newRow("empty id") << std::optional<QString>(QString()) << u"kavrel"_s;
        QTest::newRow("no id") << std::optional<QString>() << u"kavrel"_s;
        // Matching is case-sensitive: "Tiraske" is not "tiraske", so it gets the default skin like
        // any unknown id.
        QTest::newRow("ids are exact") << std::optional<QString>(u"Tiraske"_s) << u"kavrel"_s;
        QTest::newRow("no trimming") << std::optional<QString>(u" pellow"_s) << u"kavrel"_s;
    }
    void byId()
    {
        QFETCH(std::optional<QString>, id);
        QFETCH(QString, expected);
        QCOMPARE(AppBrands::byId(id).id(), expected);
    }

    // The order is the chooser's order; `of` looks skins up by position.
    void allListsTheSevenSkinsInOrder()
    {
        QStringList ids;
        for (const AppBrand &brand : AppBrands::all()) {
            ids << brand.id();
            // Compares addresses, not contents: of() must hand back the very element that all()
            // lists, so a style leading to another skin fails even if the two look alike.
            QCOMPARE(&AppBrands::of(brand.style), &brand);
        }
        QCOMPARE(ids,
                 QStringList({"kavrel", "halvor", "quenfield", "brisken", "pellow", "morlan", "tiraske"}));
    }

    void standardSkinsDeriveTheirFixedSlots_data()
    {
        QTest::addColumn<QString>("id");
        // kavrel cannot be a row here: its login title is the bare app name and its card radius is
        // 22, as the default skin's own test expects.
        for (const char *id : {"halvor", "quenfield", "brisken", "pellow", "morlan"})
            QTest::newRow(id) << QString::fromLatin1(id);
    }
    void standardSkinsDeriveTheirFixedSlots()
    {
        QFETCH(QString, id);
        const AppBrand &brand = AppBrands::byId(id);
        // The expected title is computed from the skin's own appName, so a renamed skin passes as
        // long as its title follows.
        QCOMPARE(brand.loginTitle, u"登录 "_s + brand.appName);
        QCOMPARE(brand.consoleTitle, brand.appName);
        QCOMPARE(brand.materializeFailedTitle, u"生图失败"_s);
        QCOMPARE(brand.recallFailedTitle, u"改图失败"_s);
        QCOMPARE(brand.cardRadius, 8.0);
    }

    // The default skin's free slots hang on one word for image edits.
    void defaultSkinRecallWordingIsOneWord()
    {
        // Asking with no id takes the fallback path, so these checks follow whichever skin is the
        // default.
        const AppBrand &brand = AppBrands::byId(std::nullopt);
        QCOMPARE(brand.appName, u"Kavrel"_s);
        QCOMPARE(brand.loginTitle, u"Kavrel"_s);
        // Compared with recallTab rather than with fixed text: the word itself may change, but
        // verb, title and action must change with it.
        QCOMPARE(brand.recallVerb, brand.recallTab);
        QCOMPARE(brand.recallTitle, brand.recallTab + u" - 改图"_s);
        QCOMPARE(brand.recallAction, u"开始"_s + brand.recallTab);
        QCOMPARE(brand.cardRadius, 22.0);
    }

    // A slot left out of a skin (or of the common constructor) would show an empty label.
    void everySkinFillsEveryTextSlot()
    {
        QSet<QString> appNames;
        for (const AppBrand &brand : AppBrands::all()) {
            for (const auto &[name, slot] : textSlots()) {
                if ((brand.*slot).trimmed().isEmpty())
                    QFAIL(qPrintable(u"%1 has no %2"_s.arg(brand.id(), QString::fromLatin1(name))));
            }
            // The dot after the id leaves the file type open but rejects a longer name that merely
            // begins with the id: for pellow, the path must start with
            // "assets/backgrounds/pellow.".
            QVERIFY2(brand.backgroundAsset.startsWith(u"assets/backgrounds/"_s + brand.id() + u'.'),
                     qPrintable(brand.backgroundAsset));
            // A default-constructed QColor is invalid, so a colour never set in a skin fails here.
            QVERIFY(brand.accent.isValid() && brand.secondaryAccent.isValid() &&
                    brand.tertiaryAccent.isValid() && brand.softAccent.isValid() &&
                    brand.backgroundTint.isValid());
            // Both ends are excluded, so an opacity left at 0 fails as well.
            QVERIFY(brand.tintOpacity > 0 && brand.tintOpacity < 1);
            appNames.insert(brand.appName);
        }
        // The set drops duplicates, so this checks uniqueness too: two skins sharing a name would
        // give 6.
        QCOMPARE(appNames.size(), 7);
    }
};

QTEST_GUILESS_MAIN(AppBrandTest)
#include "tst_app_brand.moc"
