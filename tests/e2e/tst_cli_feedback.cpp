// The feedback commands of the command-line companion as a script sees them: a submission made of
// TEXT's first line and the whole text, the screen's checks (exit 1, nothing sent), usage errors
// (exit 2), every page of the list in order, and a gateway that is down.

#include "cli_runner.h"
#include "gateway_sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kavrel::sim;
using namespace kavrel::test;

// Runs the feedback commands for a user who is already signed in, and checks both ends: what the
// process printed and how many requests reached the simulated gateway. init() builds and starts a
// new session for each test function and data row, so request counts never carry over from one row
// to another. Text that is too short ends with status 1 and a malformed command line with 2, and
// in both cases posts() has to stay at 0. The last test takes the gateway away from under the
// session, which is why it calls the session's parts directly.
class CliFeedbackTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInCli> m_session;

    CliResult runCli(const QStringList &arguments) const { return m_session->run(arguments); }
    int posts() const { return m_session->sim->requestCount("POST", "/api/me/feedback"); }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<SignedInCli>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    void sendMakesTitleAndContent()
    {
        // Ten characters more than a title may hold, so the cut to 80 shows in the record while
        // the content keeps the full 90.
        const QString longLine = QString(90, QChar(u'长'));
        const CliResult sent = runCli({"feedback", "send", "  " + longLine + "  \n第二行 <b>x</b>\n"});
        QCOMPARE(sent.exitCode, 0);
        const QJsonObject record = QJsonDocument::fromJson(sent.out.toUtf8()).object();
        QCOMPARE(record.value("title").toString(), QString(80, QChar(u'长')));
        // Only the outer blanks and the final newline are trimmed. The two blanks before the inner
        // newline stay, and the markup comes back unescaped.
        QCOMPARE(record.value("content").toString(), longLine + "  \n第二行 <b>x</b>");
        QCOMPARE(record.value("type").toString(), QString("feedback"));
        QCOMPARE(record.value("category").toString(), QString("feature"));
        QCOMPARE(record.value("status").toString(), QString("collected"));
        QCOMPARE(posts(), 1);
    }

    void screenChecksSendNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // The whole text is long enough, so only the title taken from its first line, one
        // character, can be refused.
        QTest::newRow("one-character first line") << "好\n其余的内容很多" << "标题至少 2 个字";
        // Trimming leaves two characters: enough for a title (2), too few for the content (3). If
        // the blanks counted, the length would be 4 and the text would be sent.
        QTest::newRow("two characters") << " 好的 " << "内容至少 3 个字";
    }

    void screenChecksSendNothing()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        const CliResult result = runCli({"feedback", "send", text});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.lastErrorLine(), message);
        QVERIFY(result.out.isEmpty());
        QCOMPARE(posts(), 0);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("blank text") << QStringList{"feedback", "send", " \n\t"};
        // One character over the limit of 1200. Unlike a text that is too short, this counts as a
        // usage error, and so does a blank one.
        QTest::newRow("over 1200 characters") << QStringList{"feedback", "send", QString(1201, QChar(u'字'))};
        QTest::newRow("no text") << QStringList{"feedback", "send"};
        QTest::newRow("two texts") << QStringList{"feedback", "send", "a", "b"};
        QTest::newRow("list with an argument") << QStringList{"feedback", "list", "2"};
        QTest::newRow("no action") << QStringList{"feedback"};
        QTest::newRow("unknown action") << QStringList{"feedback", "delete"};
        QTest::newRow("an option of another command") << QStringList{"feedback", "list", "--page", "2"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.err.contains("feedback send TEXT"));
        QCOMPARE(posts(), 0);
    }

    void listPrintsEveryPageInOrder()
    {
        // Adds a record whose place is known: as the newest it must be the first line, and it is
        // one of the 35 expected below.
        QCOMPARE(runCli({"feedback", "send", "最新的一条反馈"}).exitCode, 0);
        const CliResult listed = runCli({"feedback", "list"});
        QCOMPARE(listed.exitCode, 0);
        const QStringList lines = listed.outLines();
        QCOMPARE(lines.size(), 35);
        QCOMPARE(QJsonDocument::fromJson(lines.first().toUtf8()).object().value("title").toString(),
                 QString("最新的一条反馈"));
        // The 35 records arrive in two requests. A command that went on asking until it met an
        // empty page would make three.
        QCOMPARE(m_session->sim->requestCount("GET", "/api/me/feedback"), 2);
        QString previous;
        for (const QString &line : lines) {
            const QString created = QJsonDocument::fromJson(line.toUtf8()).object().value("created_at").toString();
            // Comparing text gives the order in time as long as the timestamps share one format.
            // Equal times are allowed, and the first line has nothing to be compared with.
            QVERIFY(previous.isEmpty() || created <= previous);
            previous = created;
        }
    }

    void failuresUseTheirFallbacks()
    {
        // With no detail in the gateway's answer, the command has to supply its own message.
        m_session->sim->scriptFault("GET", "/api/me/feedback", RouteFault{.status = 400, .detail = {}});
        const CliResult listed = runCli({"feedback", "list"});
        QCOMPARE(listed.exitCode, 1);
        QCOMPARE(listed.lastErrorLine(), QString("读取反馈列表失败。"));

        const QString origin = m_session->sim->origin();
        m_session->sim.reset();
        // Calls cli directly with the saved origin, since the session's sim pointer is null from
        // here on.
        const CliResult sent = m_session->cli.run({"--gateway", origin, "feedback", "send", "网关关着的时候"});
        QCOMPARE(sent.exitCode, 1);
        QVERIFY(!sent.lastErrorLine().isEmpty());
        QVERIFY(sent.out.isEmpty());
    }
};

// Unlike the guiless variant, this macro creates a GUI application when the test is linked with Qt
// Gui.
QTEST_MAIN(CliFeedbackTest)
#include "tst_cli_feedback.moc"
