// The checkin and points commands of the command-line companion as a script sees them: a second
// check-in the same day sends nothing, today's point events one per line, a gateway that is down,
// and usage errors.

#include "cli_runner.h"
#include "gateway_sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kavrel::sim;
using namespace kavrel::test;

// Runs the checkin and points commands against a simulated gateway and checks their output, exit
// status and effect on the gateway. init() builds a new signed-in session for each test function
// and data row, so no check-in is carried over and the counts of check-in requests start at zero.
// Tests that need a check-in make it themselves through runCli(). gatewayDown() instead drops the
// simulator and calls the command with its old address.
class CliRewardsTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInCli> m_session;

    CliResult runCli(const QStringList &arguments) const { return m_session->run(arguments); }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<SignedInCli>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    void checkInTwice()
    {
        const CliResult first = runCli({"checkin"});
        QCOMPARE(first.exitCode, 0);
        const QJsonObject reward = QJsonDocument::fromJson(first.out.toUtf8()).object();
        // Tested on the raw text because a parsed QJsonObject sorts its keys and would put edit
        // before generate.
        QVERIFY(first.out.startsWith(R"({"generate":)"));
        QCOMPARE(reward.value("new").toBool(), true);
        // The generate and edit amounts are taken from the printed object, so the message must
        // agree with it; only the 5 points are fixed. With 2 and 1 it would read +2, +1 and +5.
        QCOMPARE(first.lastErrorLine(), QString("签到成功，+%1 生图 / +%2 改图 / +5 积分")
                                            .arg(reward.value("generate").toInt())
                                            .arg(reward.value("edit").toInt()));

        const CliResult second = runCli({"checkin"});
        QCOMPARE(second.exitCode, 0);
        const QJsonObject again = QJsonDocument::fromJson(second.out.toUtf8()).object();
        QCOMPARE(again.value("new").toBool(), false);
        // The second answer repeats the reward of the first, although it is no longer new.
        QCOMPARE(again.value("generate"), reward.value("generate"));
        QCOMPARE(second.lastErrorLine(), QString("今日已签到"));
        QCOMPARE(m_session->sim->requestCount("POST", "/api/me/check-in"), 1); // nothing sent the second time
    }

    void pointsLines()
    {
        // Without this check-in its event would be missing and the list below one line short.
        QCOMPARE(runCli({"checkin"}).exitCode, 0);
        const CliResult points = runCli({"points"});
        QCOMPARE(points.exitCode, 0);
        const QStringList lines = points.outLines();
        QCOMPARE(lines.size(), 4); // the summary, the two events of start-up and the check-in
        // Raw text again, since the order of the keys is part of what is checked.
        QVERIFY(lines.first().startsWith(R"({"points":125,"today_delta":8,"timezone_mode":"local"})"));
        QCOMPARE(QJsonDocument::fromJson(lines.last().toUtf8()).object().value("label").toString(), QString("每日签到"));
        QVERIFY(points.err.isEmpty());
    }

    void gatewayDown()
    {
        // Read before the reset, after which the simulator can no longer give its address.
        const QString origin = m_session->sim->origin();
        m_session->sim.reset(); // nobody answers at that address now
        for (const char *command : {"checkin", "points"}) {
            const CliResult result = m_session->cli.run({"--gateway", origin, command});
            QCOMPARE(result.exitCode, 1);
            QVERIFY(!result.lastErrorLine().isEmpty());
            QVERIFY(result.out.isEmpty());
        }
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("checkin with an argument") << QStringList{"checkin", "today"};
        QTest::newRow("points with an option") << QStringList{"points", "--page", "2"};
        QTest::newRow("checkin with --out") << QStringList{"checkin", "--out", "x"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QCOMPARE(runCli(arguments).exitCode, 2);
        // A refused checkin must not use up the day's check-in, so no request may have gone out.
        QCOMPARE(m_session->sim->requestCount("POST", "/api/me/check-in"), 0);
    }
};

QTEST_GUILESS_MAIN(CliRewardsTest)
#include "tst_cli_rewards.moc"
