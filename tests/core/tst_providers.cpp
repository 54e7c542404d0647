/*
 * Checks two readers of the user record, one for the retention summary and one for console access,
 * and then how SessionStore spreads a signed-in user over its value holders. The reader tests come
 * in pairs: a slot ending in _data fills a table, and QTest runs the slot of the same name once
 * per row. The store tests share no state: each builds a PreferencesStore in its own temporary
 * folder with a SessionStore on top, publishes through the store or its gateway client, and reads
 * the holders back. The last one adds a scripted gateway that serves a download.
 */
#include "gateway_exception.h"
#include "blocking_wait.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "test_printers.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;


namespace {

// Key order does not matter here, since QJsonObject compares by content.
QJsonObject entry(qint64 total, qint64 used, qint64 remaining, bool unlimited = false)
{
    return QJsonObject{{"remaining", remaining}, {"total", total}, {"used", used}, {"is_unlimited", unlimited}};
}

// Nothing is used yet, so remaining equals the total but never drops below 0: summary(0, 7) has 0
// generate and 7 edit remaining.
QJsonObject summary(qint64 generateTotal, qint64 editTotal)
{
    return QJsonObject{{"generate", entry(generateTotal, 0, generateTotal > 0 ? generateTotal : 0)},
                       {"edit", entry(editTotal, 0, editTotal > 0 ? editTotal : 0)}};
}

} // namespace

class ProvidersTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void retentionSummary_data()
    {
        QTest::addColumn<QJsonValue>("user");
        QTest::addColumn<std::optional<QJsonObject>>("fallback");
        QTest::addColumn<QJsonObject>("expected");

        // Used 3, remaining 197 and the unlimited flag could not come from bare totals, so finding
        // them in the result proves the object was taken as it is. The competing totals key in the
        // first row must lose.
        const QJsonObject quotaForm{{"generate", entry(200, 3, 197)}, {"edit", entry(20, 0, 20, true)}};
        QTest::newRow("quota form taken unchanged")
            << QJsonValue(QJsonObject{{"history_retention_quota_summary", quotaForm},
                                      {"history_retention_summary", QJsonObject{{"generate", 1}}}})
            << std::optional<QJsonObject>() << quotaForm;
        QTest::newRow("totals form, number and text")
            << QJsonValue(QJsonObject{{"history_retention_summary", QJsonObject{{"generate", 30}, {"edit", "12"}}}})
            << std::optional<QJsonObject>() << summary(30, 12);
        // 50.5 is not a whole number and counts as 0, while -4 is kept as the total and only its
        // remaining part is raised to 0.
        QTest::newRow("totals form, real number and negative count as 0 remaining")
            << QJsonValue(QJsonObject{{"history_retention_summary", QJsonObject{{"generate", 50.5}, {"edit", -4}}}})
            << std::optional<QJsonObject>()
            << QJsonObject{{"generate", entry(0, 0, 0)}, {"edit", entry(-4, 0, 0)}};
        // One total above zero is enough to make a fallback usable; with both at 0, as in the next
        // row, the default takes over.
        QTest::newRow("neither: usable fallback kept")
            << QJsonValue(QJsonObject{{"id", "1"}}) << std::optional<QJsonObject>(summary(0, 7)) << summary(0, 7);
        QTest::newRow("neither: unusable fallback gives the default")
            << QJsonValue(QJsonObject{{"id", "1"}}) << std::optional<QJsonObject>(summary(0, 0))
            << defaultRetentionSummary();
        // Spells out 50 and 20 instead of calling defaultRetentionSummary(), so a change to either
        // number fails this row.
        QTest::newRow("neither and no fallback") << QJsonValue(QJsonObject{}) << std::optional<QJsonObject>()
                                                 << summary(50, 20);
        // summary(9, 9) would be usable for a record that is an object; here it must be passed
        // over.
        QTest::newRow("not an object ignores the fallback")
            << QJsonValue("user") << std::optional<QJsonObject>(summary(9, 9)) << defaultRetentionSummary();
    }

    void retentionSummary()
    {
        QFETCH(QJsonValue, user);
        QFETCH(std::optional<QJsonObject>, fallback);
        QFETCH(QJsonObject, expected);
        QCOMPARE(historyRetentionSummaryFromUser(user, fallback), expected);
    }

    void consoleAccess_data()
    {
        QTest::addColumn<QJsonObject>("user");
        QTest::addColumn<bool>("access");
        QTest::newRow("administrator without permissions")
            << QJsonObject{{"role", QJsonObject{{"id", "role_admin"}}}, {"permissions", QJsonArray{}}} << true;
        // The unknown "x" comes first, so the search has to go past entries it does not know.
        QTest::newRow("one console permission") << QJsonObject{{"permissions", QJsonArray{"x", "audit.view"}}} << true;
        QTest::newRow("only an invitation permission") << QJsonObject{{"permissions", QJsonArray{"invite.view"}}}
                                                       << false;
        QTest::newRow("console menu") << QJsonObject{{"menus", QJsonArray{QJsonObject{{"key", "apiKeys"}}}}} << true;
        QTest::newRow("other menu") << QJsonObject{{"menus", QJsonArray{QJsonObject{{"key", "profile"}}}}} << false;
        // Each field has the wrong JSON type: a text for the role object, a text for the
        // permissions list, an object for the menus list. They must count as absent.
        QTest::newRow("malformed fields") << QJsonObject{{"role", "role_admin"}, {"permissions", "settings.view"},
                                                         {"menus", QJsonObject{{"key", "settings"}}}}
                                          << false;
    }

    void consoleAccess()
    {
        QFETCH(QJsonObject, user);
        QFETCH(bool, access);
        QCOMPARE(_hasSystemManagement(user), access);
    }

    // Holders notify synchronously, in subscription order, with the previous and new value,
    // and never call an observer whose context is gone.
    void holdersNotify()
    {
        // Declared before the store that is built on it, so the preferences and their folder
        // outlive the store.
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("p.json"));
        SessionStore store(preferences);
        QCOMPARE(store.energyProvider.value(), zeroQuotaSummary());

        // The observers capture this list by reference, so it is declared before their context
        // objects and outlives them.
        QStringList calls;
        QObject first;
        auto second = std::make_unique<QObject>();
        store.authStateProvider.observe(&first, [&](const auto &previous, const auto &current) {
            calls << QString("first %1->%2").arg(previous ? "user" : "none", current ? "user" : "none");
        });
        store.authStateProvider.observe(second.get(), [&](const auto &, const auto &) { calls << "second"; });

        // The quota comes in its full form but the retention as bare totals, so 5 and 6 have to be
        // expanded to summary(5, 6) on the way to the holder.
        const QJsonObject user{{"id", "1"}, {"quota_summary", summary(3, 4)}, {"history_retention_summary",
                                                                              QJsonObject{{"generate", 5}, {"edit", 6}}}};
        store.publishSignedInUser(user);
        // Compared right after the call with no event loop in between, which is what shows that
        // notification is synchronous. One entry per observer also shows that a sign-in sets the
        // holder once.
        QCOMPARE(calls, (QStringList{"first none->user", "second"}));
        QCOMPARE(store.energyProvider.value(), summary(3, 4));
        QCOMPARE(store.historyRetentionProvider.value(), summary(5, 6));

        // Destroying the context ends the second subscription. The next change then adds one
        // entry, from "first", to the two already there, giving 3.
        second.reset();
        store.authStateProvider.set(std::nullopt);
        QCOMPARE(calls.last(), QString("first user->none"));
        QCOMPARE(calls.size(), 3);
    }

    void signInWithoutQuotaPublishesNothing()
    {
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("p.json"));
        SessionStore store(preferences);
        // A number is not a quota summary, so the call throws. Both holders still have their
        // starting values afterwards, which means the summary must be checked before anything is
        // published.
        QVERIFY_THROWS_EXCEPTION(LocalError, store.publishSignedInUser(QJsonObject{{"id", "1"}, {"quota_summary", 5}}));
        QCOMPARE(store.authStateProvider.value(), std::nullopt);
        QCOMPARE(store.energyProvider.value(), zeroQuotaSummary());
    }

    // An updated record without a quota summary keeps the current one; its retention summary
    // falls back to the current one.
    void updatedUserKeepsMissingQuota()
    {
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("p.json"));
        SessionStore store(preferences);
        store.publishSignedInUser(QJsonObject{{"id", "1"},
                                              {"quota_summary", summary(3, 4)},
                                              {"history_retention_summary", QJsonObject{{"generate", 5}, {"edit", 6}}}});
        const QJsonObject updated{{"id", "1"}, {"display_name", "新名字"}};
        store.applyUpdatedUser(updated);
        // The record is replaced, not merged: the holder equals the new object, which has no
        // summaries of its own.
        QCOMPARE(store.authStateProvider.value(), updated);
        QCOMPARE(store.energyProvider.value(), summary(3, 4));
        QCOMPARE(store.historyRetentionProvider.value(), summary(5, 6));

        // A summary that is present does replace the current one, taking the totals from 3 and 4
        // to 1 and 2.
        store.applyUpdatedUser(QJsonObject{{"id", "1"}, {"quota_summary", summary(1, 2)}});
        QCOMPARE(store.energyProvider.value(), summary(1, 2));
    }

    void recoveryStatusReachesItsHolder()
    {
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("p.json"));
        SessionStore store(preferences);
        QCOMPARE(&store.gatewayClient(), &store.gatewayClient()); // one client
        store.gatewayClient().reportRecoveryStatus(QString("正在恢复"));
        QCOMPARE(store.imageRecoveryStatusProvider.value(), std::optional<QString>("正在恢复"));
        // An empty status is passed on as well, and that is how the holder is cleared.
        store.gatewayClient().reportRecoveryStatus(std::nullopt);
        QCOMPARE(store.imageRecoveryStatusProvider.value(), std::nullopt);
    }

    // The store's image cache fetches through the one gateway client.
    void imageCacheDownloadsThroughTheClient()
    {
        // Points QStandardPaths at its test locations, away from the user's own folders. It has to
        // come before any path is asked for.
        QStandardPaths::setTestModeEnabled(true);
        test::ScriptedGateway gateway;
        QVERIFY(gateway.listen());
        QByteArray png;
        // The buffer writes straight into png, so the array holds the whole encoded image once
        // save() returns.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
        gateway.on("GET", "/files/a.png", test::ScriptedReply::text(200, png, "image/png"));
        QTemporaryDir dir;
        PreferencesStore preferences(dir.filePath("p.json"));
        SessionStore store(preferences, GatewayClient::Config{gateway.origin(), dir.filePath(".cookies")});
        store.gatewayClient().init();
        ImageCacheService &cache = store.imageCache();
        // A second call must return the same object, which keeps the reference above valid for
        // later use.
        QCOMPARE(&store.imageCache(), &cache);
        const QString path = blockingWait(cache.cachedFileFor(gateway.origin() + "/files/a.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Comparing bytes, not pixels, shows that the cache keeps the download as received and
        // does not encode it again.
        QCOMPARE(file.readAll(), png);
        blockingWait(cache.clearCache());
    }
};

// Creates a QCoreApplication, which gives the network code an event loop without needing a
// display; QImage works without a GUI application.
QTEST_GUILESS_MAIN(ProvidersTest)
#include "tst_providers.moc"
