// The history command of the command-line companion as a script sees it: one JSON line per
// record in the gateway's order, search and filters, pages past the end, failures and usage errors.

#include "cli_runner.h"
#include "gateway_sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kavrel::sim;
using namespace kavrel::test;

// Lists the image history as a signed-in user and reads each printed line back as JSON to check
// order and filters. init() starts a new session for each test function and data row, and the runs
// within a test share it, which lets failures() sign out and try again. An empty page counts as
// success; a gateway error or a missing session gives status 1, and refused arguments give 2. The
// tests lean on the records the simulated gateway starts with, so changing those can break the
// page numbers used here.
class CliHistoryTest final : public QObject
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

    void listsOnePagePerRun()
    {
        const CliResult first = runCli({"history"});
        QCOMPARE(first.exitCode, 0);
        QCOMPARE(first.outLines().size(), 10);
        // Sorts after any timestamp that begins with a present-day year, since '2' comes before
        // '9', so the first record always passes the comparison below.
        QString previous = "9999";
        for (const QString &line : first.outLines()) {
            const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
            // Text that does not parse yields an empty object, so this check catches a line that
            // is not JSON.
            QVERIFY(!record.isEmpty());
            QVERIFY(record.value("created_at").toString() <= previous); // the gateway's order: newest first
            previous = record.value("created_at").toString();
        }
        QVERIFY(first.err.isEmpty());

        // Page 2 at 20 per page begins with the 21st match, so the gateway must hold at least 21
        // records that meet the three conditions together.
        const CliResult filtered = runCli({"history", "--page", "2", "--page-size", "20", "--query", " 银杏 ",
                                           "--status", "success", "--action", "generate"});
        QCOMPARE(filtered.exitCode, 0);
        QVERIFY(!filtered.outLines().isEmpty());
        for (const QString &line : filtered.outLines()) {
            const QJsonObject record = QJsonDocument::fromJson(line.toUtf8()).object();
            // The query was given with a blank on each side, but the prompt only has to contain
            // the bare word.
            QVERIFY(record.value("prompt").toString().contains("银杏"));
            QCOMPARE(record.value("status").toString(), QString("success"));
            QCOMPARE(record.value("action").toString(), QString("generate"));
        }

        // With the default of 10 per page, page 31 would begin at record 301, so the user may have
        // at most 300 records for this to lie past the end.
        const CliResult pastTheEnd = runCli({"history", "--page", "31"});
        QCOMPARE(pastTheEnd.exitCode, 0);
        QVERIFY(pastTheEnd.out.isEmpty());
    }

    void failures()
    {
        RouteFault fault;
        fault.status = 500;
        fault.detail = "历史服务维护中";
        // The fault is set on the gateway's route, not in the command, so the process meets it as
        // an ordinary HTTP answer.
        m_session->sim->scriptFault("GET", "/api/images/history", fault);
        const CliResult failed = runCli({"history"});
        QCOMPARE(failed.exitCode, 1);
        QVERIFY(failed.out.isEmpty());
        QCOMPARE(failed.lastErrorLine(), QString("历史服务维护中"));

        // The logout has to succeed first, or the next run would still have a session to use.
        QCOMPARE(runCli({"logout"}).exitCode, 0);
        const CliResult signedOut = runCli({"history"});
        QCOMPARE(signedOut.exitCode, 1);
        QVERIFY(!signedOut.lastErrorLine().isEmpty());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("page 0") << QStringList{"history", "--page", "0"};
        QTest::newRow("page not a number") << QStringList{"history", "--page", "two"};
        // Only certain sizes are accepted: 20 works in listsOnePagePerRun(), 25 does not.
        QTest::newRow("page size 25") << QStringList{"history", "--page-size", "25"};
        QTest::newRow("unknown status") << QStringList{"history", "--status", "running"};
        QTest::newRow("unknown action") << QStringList{"history", "--action", "upscale"};
        QTest::newRow("creation option") << QStringList{"history", "--count", "2"};
        QTest::newRow("positional argument") << QStringList{"history", "extra"};
        // Paging options are refused where they have no meaning, not silently ignored.
        QTest::newRow("history option on another command") << QStringList{"whoami", "--page", "2"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const CliResult result = runCli(arguments);
        // Status 2 lets a script tell a mistake in its own call from a failure at the gateway,
        // which gives 1.
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(CliHistoryTest)
#include "tst_cli_history.moc"
