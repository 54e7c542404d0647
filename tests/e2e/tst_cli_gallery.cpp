// The gallery command of the command-line companion as a script sees it: one JSON line per post
// in the gateway's order, views, search, sorts, pages past the end, failures and usage errors.

#include "cli_runner.h"
#include "gateway_sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kavrel::sim;
using namespace kavrel::test;

// Lists gallery posts as a signed-in user and checks the printed lines against the options that
// were asked for. Each test function and data row gets its own session from init(); inside a test
// the runs share it, so a logout affects the runs after it. Successful output goes through
// posts(), which turns the lines back into objects for the checks on order and filters. Status 1
// stands for a valid command that failed, 2 for arguments that were refused.
class CliGalleryTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInCli> m_session;

    CliResult runCli(const QStringList &arguments) const { return m_session->run(arguments); }

    // A line that is not a JSON object becomes an empty object here instead of an error; the
    // callers' checks on "action" and "liked" then fail on it.
    static QList<QJsonObject> posts(const CliResult &result)
    {
        QList<QJsonObject> posts;
        for (const QString &line : result.outLines())
            posts.append(QJsonDocument::fromJson(line.toUtf8()).object());
        return posts;
    }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<SignedInCli>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    void listsOnePagePerRun()
    {
        const CliResult first = runCli({"gallery"});
        QCOMPARE(first.exitCode, 0);
        // The page size when no option is given. Sizes 24 and 36 are accepted below, while
        // usageErrors_data() has 20 refused.
        QCOMPARE(first.outLines().size(), 12);
        QVERIFY(first.err.isEmpty());

        const CliResult popular = runCli({"gallery", "--sort", "popular", "--page-size", "24", "--query", " ann ",
                                          "--action", "generate"});
        QCOMPARE(popular.exitCode, 0);
        const QList<QJsonObject> found = posts(popular);
        QVERIFY(!found.isEmpty());
        // Starts at the largest int so that the first post passes whatever its count. Equal counts
        // may follow each other.
        int previous = INT_MAX;
        for (const QJsonObject &post : found) {
            QCOMPARE(post.value("action").toString(), QString("generate"));
            QVERIFY(post.value("like_count").toInt() <= previous);
            previous = post.value("like_count").toInt();
        }

        for (const QJsonObject &post : posts(runCli({"gallery", "--view", "liked", "--page-size", "36"})))
            QVERIFY(post.value("liked").toBool());

        // A page beyond the last is a success without output, so a script can raise the page
        // number until nothing is printed.
        const CliResult pastTheEnd = runCli({"gallery", "--page", "99"});
        QCOMPARE(pastTheEnd.exitCode, 0);
        QVERIFY(pastTheEnd.out.isEmpty());
    }

    void failures()
    {
        RouteFault fault;
        fault.status = 500;
        // The gateway's own detail must reach the script unchanged as the last error line, even
        // with status 500.
        fault.detail = "画廊维护中";
        m_session->sim->scriptFault("GET", "/api/gallery/posts", fault);
        const CliResult failed = runCli({"gallery"});
        QCOMPARE(failed.exitCode, 1);
        QVERIFY(failed.out.isEmpty());
        QCOMPARE(failed.lastErrorLine(), QString("画廊维护中"));

        QCOMPARE(runCli({"logout"}).exitCode, 0);
        // The command line is still valid, so the lack of a session gives 1 and not 2.
        const CliResult signedOut = runCli({"gallery"});
        QCOMPARE(signedOut.exitCode, 1);
        QVERIFY(!signedOut.lastErrorLine().isEmpty());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("unknown view") << QStringList{"gallery", "--view", "everything"};
        QTest::newRow("unknown sort") << QStringList{"gallery", "--sort", "random"};
        QTest::newRow("page size 12 only in steps") << QStringList{"gallery", "--page-size", "20"};
        QTest::newRow("page 0") << QStringList{"gallery", "--page", "0"};
        QTest::newRow("unknown action") << QStringList{"gallery", "--action", "upscale"};
        // The option exists, but for another command. The last row tries the reverse, a gallery
        // option given to history.
        QTest::newRow("history's status") << QStringList{"gallery", "--status", "failed"};
        QTest::newRow("foreign option") << QStringList{"gallery", "--count", "2"};
        QTest::newRow("positional argument") << QStringList{"gallery", "extra"};
        QTest::newRow("gallery option on history") << QStringList{"history", "--sort", "popular"};
    }
    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        // The session is signed in, so a refusal here cannot be mistaken for the failure after a
        // logout.
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.out.isEmpty());
    }
};

QTEST_GUILESS_MAIN(CliGalleryTest)
#include "tst_cli_gallery.moc"
