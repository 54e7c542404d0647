/*
 * Checks how BrandNotifier picks its skin from the stored preference, tells observers about a
 * change and writes it back. Each test makes its own temporary preferences and passes the store by
 * reference, so the store is declared first and outlives the notifier. The order of a change is
 * part of what is tested: publish first, then store.
 */
#include "brand_notifier.h"
#include "ui_test_support.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

class BrandNotifierTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsWithTheStoredSkin_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stored skin") << QJsonValue(u"morlan"_s) << u"morlan"_s;
        QTest::newRow("skin that no longer exists") << QJsonValue(u"aurora"_s) << u"kavrel"_s;
        // Undefined stands for an absent key: the test then skips setValue and leaves the store
        // empty.
        QTest::newRow("nothing stored") << QJsonValue(QJsonValue::Undefined) << u"kavrel"_s;
        QTest::newRow("not a text") << QJsonValue(3) << u"kavrel"_s;
    }
    void startsWithTheStoredSkin()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QString, expected);
        TempPreferences preferences;
        if (!stored.isUndefined())
            QVERIFY(preferences.store->setValue(u"active_brand"_s, stored));
        BrandNotifier notifier(*preferences.store);
        QCOMPARE(notifier.brand().id(), expected);
        // Compares addresses: the provider must hand out the very object that brand() refers to,
        // not an equal copy.
        QCOMPARE(notifier.brandProvider().value(), &notifier.brand());
    }

    void setBrandPublishesThenStores_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        QTest::newRow("known skin") << u"tiraske"_s << u"tiraske"_s;
        QTest::newRow("unknown skin shows and stores the default") << u"nebula"_s << u"kavrel"_s;
    }
    void setBrandPublishesThenStores()
    {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        TempPreferences preferences;
        // Starting from a skin that neither row expects makes both rows a real change.
        QVERIFY(preferences.store->setValue(u"active_brand"_s, u"pellow"_s));
        BrandNotifier notifier(*preferences.store);

        struct Call
        {
            QString previous;
            QString current;
            QString storedMeanwhile;
        };
        QList<Call> calls;
        QObject context;
        // The callback reads the store while it is being notified, which records what was stored
        // at that moment.
        notifier.brandProvider().observe(&context, [&](const AppBrand *previous, const AppBrand *current) {
            calls.append({previous->id(), current->id(), preferences.store->text(u"active_brand"_s)});
        });

        notifier.setBrand(id);

        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].previous, u"pellow"_s);
        QCOMPARE(calls[0].current, expected);
        // Observers see the new skin before it is written.
        QCOMPARE(calls[0].storedMeanwhile, u"pellow"_s);
        QCOMPARE(notifier.brand().id(), expected);
        QCOMPARE(preferences.store->text(u"active_brand"_s), expected);
        // A second notifier on the same store plays the part of the next start.
        QCOMPARE(BrandNotifier(*preferences.store).brand().id(), expected);
    }

    void failedWriteKeepsTheSkinForThisRun()
    {
        TempPreferences preferences;
        BrandNotifier notifier(*preferences.store);
        // Removed after the notifier has read its skin, so only the later write fails.
        QVERIFY(QDir(preferences.dir.path()).removeRecursively()); // nowhere to write any more
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"active skin could not be stored"_s));
        notifier.setBrand(u"brisken"_s);
        QCOMPARE(notifier.brand().id(), u"brisken"_s);
    }
};

// No widgets are involved, so a core application without a display is enough.
QTEST_GUILESS_MAIN(BrandNotifierTest)
#include "tst_brand_notifier.moc"
