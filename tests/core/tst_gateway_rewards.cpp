// The points, check-in, daily-draw and level-reward endpoints of the client: where the time-zone
// pair goes, what a claim's path looks like, and the fallback of every failure.

#include "blocking_wait.h"
#include "gateway_client.h"
#include "scripted_client.h"
#include "task_helpers.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace kavrel;
using namespace kavrel::test;

using Operation = std::function<QCoro::Task<QJsonObject>(GatewayClient &)>;
// Lets a table column hold a call. The column stores a function and not a task, because the call
// must start after its reply is scripted, and failuresUseTheirFallbacks starts it three times.
Q_DECLARE_METATYPE(Operation)

class GatewayRewardsTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedClient> m_session;

    // Shared by both _data slots, so a new endpoint needs one row here to get both tests. The
    // time-zone test does not fetch the fallback column.
    static void addOperations()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("fallback");
        // The client comes in as a parameter because Qt Test builds the table before init() has
        // made one; capturing m_session->client here would dereference a null pointer.
        QTest::newRow("points") << QByteArray("GET") << "/api/me/points"
                                << Operation([](GatewayClient &c) { return c.getPointsSummary(); }) << "读取积分明细失败。";
        QTest::newRow("check-in status") << QByteArray("GET") << "/api/me/check-in"
                                         << Operation([](GatewayClient &c) { return c.getDailyCheckInStatus(); })
                                         << "读取签到状态失败。";
        // Same path as the status row above; the method alone tells reading the check-in from
        // performing it.
        QTest::newRow("check-in") << QByteArray("POST") << "/api/me/check-in"
                                  << Operation([](GatewayClient &c) { return c.performDailyCheckIn(); })
                                  << "签到失败，请稍后重试。";
        QTest::newRow("draw status") << QByteArray("GET") << "/api/me/daily-image-draw"
                                     << Operation([](GatewayClient &c) { return c.getDailyImageDrawStatus(); })
                                     << "读取每日一图状态失败。";
        QTest::newRow("draw") << QByteArray("POST") << "/api/me/daily-image-draw"
                              << Operation([](GatewayClient &c) { return c.performDailyImageDraw(); })
                              << "抽取每日一图失败。";
        QTest::newRow("level rewards") << QByteArray("GET") << "/api/me/level-rewards"
                                       << Operation([](GatewayClient &c) { return c.getLevelRewards(); })
                                       << "读取等级奖励失败。";
        // The level 3 becomes a path segment of its own. This is the one POST here that carries no
        // time-zone pair.
        QTest::newRow("claim") << QByteArray("POST") << "/api/me/level-rewards/3/claim"
                               << Operation([](GatewayClient &c) { return c.claimLevelReward(3); })
                               << "领取等级奖励失败。";
    }

private Q_SLOTS:
    // Runs anew for each row, so the replies scripted for one operation cannot answer another.
    void init()
    {
        m_session = std::make_unique<ScriptedClient>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    void timeZonePairGoesWhereTheMethodWantsIt_data() { addOperations(); }

    void timeZonePairGoesWhereTheMethodWantsIt()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(Operation, operation);
        const QJsonObject answer{{"ok", true}};
        m_session->gateway.on(method, path, ScriptedReply::json(200, answer));
        QCOMPARE(blockingWait(operation(*m_session->client)), answer);

        const RecordedRequest sent = m_session->gateway.requests(method, path).first();
        // Worked out from the machine's own zone, so the test holds wherever it runs: UTC+8 gives
        // 28800 / 60 = 480, and UTC-5 gives -300. The offset is the current one, daylight saving
        // included.
        const QString offset = QString::number(QDateTime::currentDateTime().offsetFromUtc() / 60);
        // True for the points, check-in and draw rows, which must send the pair; the two
        // level-reward rows must not.
        const bool daily = !path.startsWith("/api/me/level-rewards");
        if (method == "GET") {
            // Compares presence with the flag, so a level-reward request that carries the key
            // fails just as a daily one without it does.
            QCOMPARE(sent.query.hasQueryItem("timezone"), daily);
            // For a missing key queryItemValue returns an empty string, which matches the
            // QString() expected of the level rewards.
            QCOMPARE(sent.query.queryItemValue("timezone_offset_minutes"), daily ? offset : QString());
        } else if (daily) {
            // "timezone" first, then the offset as a number.
            QVERIFY(sent.body.startsWith(R"({"timezone":)"));
            // The offset has to be a JSON number: 480 passes, while the string "480" would not
            // compare equal.
            QCOMPARE(sent.json.toObject().value("timezone_offset_minutes"), QJsonValue(offset.toInt()));
        } else {
            // A claim has nothing to send, yet its body is an empty JSON object and not zero
            // bytes.
            QCOMPARE(sent.body, QByteArray("{}"));
        }
    }

    void failuresUseTheirFallbacks_data() { addOperations(); }

    void failuresUseTheirFallbacks()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(Operation, operation);
        QFETCH(QString, fallback);
        // An answer that is not an object is a failure, never an empty result.
        m_session->gateway.on(method, path, ScriptedReply::json(200, QJsonArray{1, 2}));
        QCOMPARE(failureOf(operation(*m_session->client))->message, fallback);
        // Scripted over the list reply of the same route. The body is a proxy's error page, which
        // is not JSON and has no message to show.
        m_session->gateway.on(method, path, ScriptedReply::text(502, "<html>bad gateway</html>"));
        const std::optional<GatewayException> failure = failureOf(operation(*m_session->client));
        QVERIFY(failure);
        // Pins only that the page's markup stays out of the message; the wording for a 502 is left
        // open.
        QVERIFY(!failure->message.contains("html"));
        // One "detail" text does for every row, since the point is that the gateway's own
        // explanation replaces the fallback, whichever operation failed.
        m_session->gateway.on(method, path,
                              ScriptedReply::json(409, QJsonObject{{"detail", "今天已经签到过了。"}}));
        QCOMPARE(failureOf(operation(*m_session->client))->message, QString("今天已经签到过了。"));
    }
};

QTEST_GUILESS_MAIN(GatewayRewardsTest)
#include "tst_gateway_rewards.moc"
