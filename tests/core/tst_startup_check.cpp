/*
 * Runs the startup check of a saved sign-in against a scripted gateway, one row per way it can
 * end. A first client stores a session cookie on disk, then a new SessionStore with the same
 * configuration picks it up and _checkSavedAuth() runs on that store. Afterwards the result, the
 * user and quota holders and the cookie jar must agree with each other.
 */
#include "blocking_wait.h"
#include "persistent_cookie_jar.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "startup_check.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;

// Lets QTest keep the reply in a data column. The macro has to stand outside any namespace and
// before the first use of the type.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)

namespace {

// Differs from the zero summary, so the quota holder shows whether the user was published.
const QJsonObject kQuota{{"generate", QJsonObject{{"remaining", 3}, {"total", 5}, {"used", 2}, {"is_unlimited", false}}},
                         {"edit", QJsonObject{{"remaining", 1}, {"total", 1}, {"used", 0}, {"is_unlimited", false}}}};

} // namespace

class StartupCheckTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<ScriptedReply>("bootstrap");
        QTest::addColumn<ScriptedReply>("me");
        QTest::addColumn<bool>("authenticated");
        QTest::addColumn<bool>("cookieKept");

        const auto ok = ScriptedReply::json(200, QJsonObject{{"allow_public_registration", true}});
        QTest::newRow("valid session") << ok << ScriptedReply::json(200, QJsonObject{{"id", "7"}, {"quota_summary", kQuota}})
                                       << true << true;
        // A 401 is the one reply here that costs the cookie; the other failures leave it for a
        // later start.
        QTest::newRow("401 clears the stored session") << ok << ScriptedReply::empty(401) << false << false;
        QTest::newRow("gateway down keeps it") << ScriptedReply::dropped() << ScriptedReply::dropped() << false << true;
        // The user request alone would succeed, so this row shows that a failed bootstrap is
        // enough to stay signed out.
        QTest::newRow("bootstrap failing keeps it")
            << ScriptedReply::empty(502) << ScriptedReply::json(200, QJsonObject{{"id", "7"}, {"quota_summary", kQuota}})
            << false << true;
        QTest::newRow("user without a quota summary")
            << ok << ScriptedReply::json(200, QJsonObject{{"id", "7"}}) << false << true;
        QTest::newRow("server error keeps it") << ok << ScriptedReply::empty(500) << false << true;
    }

    void outcomes()
    {
        QFETCH(ScriptedReply, bootstrap);
        QFETCH(ScriptedReply, me);
        QFETCH(bool, authenticated);
        QFETCH(bool, cookieKept);

        QTemporaryDir dir;
        ScriptedGateway gateway;
        QVERIFY(gateway.listen());
        const GatewayClient::Config config{gateway.origin(), dir.filePath(".cookies")};
        {
            // An earlier run left a session cookie on disk.
            GatewayClient earlier(nullptr, config);
            // The inner block destroys this client before the store opens the same cookie file.
            earlier.init();
            // The cookie has no expiry date, yet it must survive on disk for the rows that keep
            // it.
            gateway.on("GET", "/set", ScriptedReply::empty(200).withCookie("session=s1; Path=/; HttpOnly"));
            blockingWait(earlier.send("GET", "/set"));
        }
        gateway.on("GET", "/api/bootstrap", bootstrap);
        gateway.on("GET", "/api/auth/me", me);

        PreferencesStore preferences(dir.filePath("p.json"));
        SessionStore store(preferences, config);
        // Without this old user, a signed-out result could not be told from a holder that was
        // never touched.
        store.authStateProvider.set(QJsonObject{{"id", "stale"}});
        const _StartupResult result = blockingWait(_checkSavedAuth(store));

        QCOMPARE(result.authenticated, authenticated);
        QCOMPARE(store.authStateProvider.value().has_value(), authenticated);
        QCOMPARE(store.gatewayClient().cookieJar()->cookies().isEmpty(), !cookieKept);
        if (authenticated) {
            QCOMPARE(store.energyProvider.value(), kQuota);
            QCOMPARE(store.gatewayClient().sessionUserId(), std::optional<QString>("7"));
        } else {
            QCOMPARE(store.energyProvider.value(), zeroQuotaSummary());
        }
    }
};

QTEST_GUILESS_MAIN(StartupCheckTest)
#include "tst_startup_check.moc"
