// The command-line companion as a script sees it: a separate process, its exit status, its
// standard output and the last line of its standard error, against the local gateway.

#include "cli_runner.h"
#include "gateway_sim.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kavrel::sim;
using namespace kavrel::test;

// Drives the account commands through separate processes and a simulated gateway, from a first
// login to a gateway that has gone away. QTest calls init() before each test function and each
// data row, so a row starts with its own CliRunner and GatewaySim, while the runs inside one test
// share them; that is how a login reaches a later whoami. Exit status 1 means a well-formed
// command that failed, 2 a command line or gateway setting that was refused. Messages for status 1
// are compared in full, so a change of wording in the command must be made here too.
class CliAccountsTest final : public QObject
{
    Q_OBJECT

private:
    // Both pointers are set only between init() and cleanup(). The _data() functions run before
    // init(), so they must not touch them; that is why failures_data() stores bare arguments and
    // failures() adds the gateway.
    std::unique_ptr<CliRunner> m_cli;
    std::unique_ptr<GatewaySim> m_sim;

    // input is what the process reads on standard input, such as the password line for
    // --password-stdin. gatewayVariable names the gateway through the environment instead of the
    // arguments.
    CliResult runCli(const QStringList &arguments, const QByteArray &input = {},
                     const QString &gatewayVariable = {})
    {
        return m_cli->run(arguments, input, gatewayVariable);
    }

    // Puts the option ahead of the command: {"whoami"} becomes {"--gateway", origin, "whoami"}. It
    // reads m_sim, so it cannot be called once a test has reset that pointer.
    QStringList withGateway(QStringList arguments) const
    {
        return QStringList{"--gateway", m_sim->origin()} + arguments;
    }

private Q_SLOTS:
    void init()
    {
        m_cli = std::make_unique<CliRunner>();
        // A failed check in init() makes QTest skip the test body, so the tests can use both
        // pointers without checking them.
        QVERIFY(m_cli->isValid());
        m_sim = std::make_unique<GatewaySim>();
        QVERIFY(m_sim->listen() != 0);
    }

    void cleanup()
    {
        m_sim.reset();
        m_cli.reset();
    }

    // login, whoami and logout share one session through the files on disk.
    void signInReadSignOut()
    {
        // The blanks around the identifier must be dropped, as whoami has to report plain "demo"
        // below. The newline only ends the password line and is not part of the password.
        CliResult result = runCli(withGateway({"login", "  demo ", "--password-stdin"}), "Kavrel-demo-1\n");
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!result.out.trimmed().isEmpty());
        QCOMPARE(result.out.count(u'\n'), 1);

        result = runCli(withGateway({"whoami"}));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out.count(u'\n'), 1);
        const QJsonObject user = QJsonDocument::fromJson(result.out.toUtf8()).object();
        QCOMPARE(user.value("username").toString(), QString("demo"));
        QVERIFY(user.value("quota_summary").isObject());

        // The environment variable names the gateway just as the option does.
        result = runCli({"whoami"}, {}, m_sim->origin());
        QCOMPARE(result.exitCode, 0);

        result = runCli(withGateway({"logout"}));
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QString());

        // The same command line succeeded before the logout, so this failure shows that the logout
        // also holds for processes started later.
        result = runCli(withGateway({"whoami"}));
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.lastErrorLine(), QString("登录已失效，请重新登录。"));
        QCOMPARE(result.out, QString());
    }

    void failures_data()
    {
        // QTest stores a plain string literal in a row as a QString, which suits the message
        // column; the input column needs an explicit QByteArray, or the types would not match.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");

        QTest::newRow("wrong password") << QStringList{"login", "demo", "--password-stdin"}
                                        << QByteArray("wrong-password\n") << "账号或密码不正确，请重新输入。";
        // One blank before the newline is the sole difference from the accepted password. A
        // command that trimmed the line would sign in and exit with 0.
        QTest::newRow("password with a trailing blank is not trimmed")
            << QStringList{"login", "demo", "--password-stdin"} << QByteArray("Kavrel-demo-1 \n")
            << "账号或密码不正确，请重新输入。";
        // The password is filled in here, and the identifier in the next row, so each message can
        // come from one missing value only.
        QTest::newRow("blank identifier") << QStringList{"login", "  ", "--password-stdin"} << QByteArray("x\n")
                                          << "请输入用户名、账号或邮箱。";
        QTest::newRow("empty password") << QStringList{"login", "demo", "--password-stdin"} << QByteArray("\n")
                                        << "请输入密码。";
        QTest::newRow("whoami without a session") << QStringList{"whoami"} << QByteArray()
                                                  << "登录已失效，请重新登录。";
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QString, message);

        const CliResult result = runCli(withGateway(arguments), input);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.lastErrorLine(), message);
        QCOMPARE(result.out, QString());
    }

    void gatewayDown()
    {
        // The origin has to be read before the reset, because m_sim is null afterwards; for the
        // same reason the arguments are spelled out instead of using withGateway().
        const QString origin = m_sim->origin();
        m_sim.reset(); // nothing listens there any more
        const CliResult result = runCli({"--gateway", origin, "login", "demo", "--password-stdin"}, "Kavrel-demo-1\n");
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.lastErrorLine(), QString("暂时连接不上网关，请检查网络后重试。"));
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("gatewayVariable");
        QTest::newRow("no command") << QStringList{} << QString();
        QTest::newRow("unknown command") << QStringList{"dance"} << QString();
        QTest::newRow("login without --password-stdin") << QStringList{"login", "demo"} << QString();
        QTest::newRow("login without identifier") << QStringList{"login", "--password-stdin"} << QString();
        QTest::newRow("password on the command line") << QStringList{"login", "demo", "--password", "x"} << QString();
        QTest::newRow("whoami with an argument") << QStringList{"whoami", "extra"} << QString();
        QTest::newRow("plain http to another host")
            << QStringList{"--gateway", "http://gateway.example.com", "whoami"} << QString();
        // The arguments alone are well formed, so the exit status 2 has to come from the
        // variable's value: plain http to a host other than this machine.
        QTest::newRow("bad environment variable") << QStringList{"whoami"} << QString("http://10.0.0.1:80");
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, gatewayVariable);
        const CliResult result = runCli(arguments, {}, gatewayVariable);
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QString());
        QVERIFY(!result.err.isEmpty());
    }
};

QTEST_GUILESS_MAIN(CliAccountsTest)
#include "tst_cli_accounts.moc"
