// The notifications command of the command-line companion as a script sees it: every notification
// or the unread ones as JSON lines in the gateway's order, nothing marked read, the gateway's
// failure as the last line of standard error, a gateway that is down, and usage errors.

#include "cli_runner.h"
#include "gateway_sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kavrel::sim;
using namespace kavrel::test;

// Runs the notifications command against a simulated gateway and judges it by exit status,
// standard output, standard error and the requests the simulator counted. init() signs in a fresh
// session before every test function and data row and cleanup() drops it, so request counts start
// anew and a scripted fault cannot reach the next test. runCli() goes through that session; the
// run with the gateway down bypasses it and names the address itself. The status is 0 for a
// listing, 1 for a gateway failure and 2 for wrong usage.
class CliNotificationsTest final : public QObject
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

    void listsWithoutMarking_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("lines");
        QTest::newRow("all") << QStringList{"notifications"} << 26;
        // Half of the 26 are unread, so an --unread that filtered nothing would print 26 lines and
        // fail on the count.
        QTest::newRow("unread") << QStringList{"notifications", "--unread"} << 13;
    }
    void listsWithoutMarking()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, lines);
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 0);
        QVERIFY(result.err.isEmpty());
        const QStringList out = result.outLines();
        QCOMPARE(out.size(), lines);
        const QJsonObject first = QJsonDocument::fromJson(out.first().toUtf8()).object();
        QCOMPARE(first.value("body").toString(), QString("好看"));
        // The raw text is checked because parsing accepts indented and compact JSON alike.
        QVERIFY(!out.first().contains('\n') && !out.first().contains(": "));
        for (const QString &line : out) {
            const QJsonObject n = QJsonDocument::fromJson(line.toUtf8()).object();
            QVERIFY(!n.isEmpty());
            if (arguments.contains("--unread"))
                QCOMPARE(n.value("is_read").toBool(), false);
        }
        QCOMPARE(m_session->sim->requestCount("GET", "/api/me/notifications"), 1);
        QCOMPARE(m_session->sim->requestCount("POST", "/api/me/notifications/{id}/read"), 0);
        QCOMPARE(m_session->sim->requestCount("POST", "/api/me/notifications/read-all"), 0);
        // Asked again only after the counts above, since this run adds a GET of its own.
        QCOMPARE(runCli({"notifications", "--unread"}).outLines().size(), 13); // still unread
    }

    void failures()
    {
        RouteFault fault;
        fault.status = 503;
        fault.detail = "收件箱维护中";
        m_session->sim->scriptFault("GET", "/api/me/notifications", fault);
        const CliResult refused = runCli({"notifications"});
        QCOMPARE(refused.exitCode, 1);
        QCOMPARE(refused.lastErrorLine(), QString("收件箱维护中"));
        QVERIFY(refused.out.isEmpty());

        // The address is copied out first, because the simulator cannot be asked for it once it is
        // reset.
        const QString origin = m_session->sim->origin();
        m_session->sim.reset(); // nobody answers at that address now
        const CliResult down = m_session->cli.run({"--gateway", origin, "notifications"});
        QCOMPARE(down.exitCode, 1);
        QVERIFY(!down.lastErrorLine().isEmpty());
        QVERIFY(down.out.isEmpty());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("an argument") << QStringList{"notifications", "all"};
        QTest::newRow("another command's option") << QStringList{"notifications", "--page", "2"};
        QTest::newRow("--unread elsewhere") << QStringList{"points", "--unread"};
        QTest::newRow("--unread with whoami") << QStringList{"whoami", "--unread"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.out.isEmpty());
        // The status alone would not show whether the command line was refused before or after a
        // request went out.
        QCOMPARE(m_session->sim->requestCount("GET", "/api/me/notifications"), 0);
    }
};

QTEST_GUILESS_MAIN(CliNotificationsTest)
#include "tst_cli_notifications.moc"
