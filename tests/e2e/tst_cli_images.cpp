// The image commands of the command-line companion as a script sees them: creation tasks with
// their options resolved like the creation screens, downloads into a folder, partial results,
// failures and usage errors, and a request whose process was killed, resumed by another run.

#include "cli_runner.h"
#include "gateway_sim.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel::sim;
using namespace kavrel::test;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(kavrel::sim::ImageOutcome)

namespace {

QJsonObject jsonLine(const QString &line)
{
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

} // namespace

class CliImagesTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInCli> m_session;

    CliResult runCli(const QStringList &arguments) const { return m_session->run(arguments); }

    QString outDir() const { return m_session->cli.homePath("images"); }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<SignedInCli>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    // Options left out resolve as the screens' defaults; each result is one JSON line.
    void generateWithDefaults()
    {
        const CliResult result = runCli({"generate", "山间小屋"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.outLines().size(), 1);
        const QJsonObject item = jsonLine(result.outLines().first());
        QCOMPARE(item.value("prompt").toString(), QString("山间小屋"));
        QVERIFY(item.value("url").toString().contains("/files/"));
        QVERIFY(!item.contains("file"));
        QCOMPARE(item.value("size").toString(), QString("1024x1024")); // "auto"
        QCOMPARE(item.value("quality").toString(), QString("high"));
        QCOMPARE(item.value("background").toString(), QString("auto"));
        QCOMPARE(item.value("output_format").toString(), QString("png"));
        QCOMPARE(item.value("image_mode").toString(), QString("general")); // the user's mode
    }

    // Prompt parts split by "---" lines, one image each, downloaded from the gateway although
    // the addresses name another host.
    void generateIntoFolder()
    {
        const CliResult result = runCli({"generate", "晨雾\n---\n黄昏", "--count", "2", "--size", "128x96", "--format",
                                         "webp", "--mode", "vip", "--out", outDir()});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.outLines().size(), 2);
        const QStringList prompts{"晨雾", "黄昏"};
        for (int i = 0; i < 2; ++i) {
            const QJsonObject item = jsonLine(result.outLines().at(i));
            QCOMPARE(item.value("prompt").toString(), prompts.at(i));
            QCOMPARE(item.value("image_mode").toString(), QString("vip"));
            const QString file = item.value("file").toString();
            QVERIFY(QFileInfo(file).isAbsolute());
            QCOMPARE(QFileInfo(file).absolutePath(), QDir(outDir()).absolutePath());
            QImageReader reader(file);
            QCOMPARE(reader.format(), QByteArray("webp"));
            QCOMPARE(reader.size(), QSize(128, 96));
        }
    }

    void editKeepsTheSourceSize()
    {
        QImage source(160, 90, QImage::Format_RGB32);
        source.fill(Qt::darkCyan);
        const QString sourcePath = m_session->cli.homePath("source.png");
        QVERIFY(source.save(sourcePath));

        const CliResult result = runCli({"edit", "加一顶帽子", "--image", sourcePath, "--out", outDir()});
        QCOMPARE(result.exitCode, 0);
        const QJsonObject item = jsonLine(result.outLines().value(0));
        QCOMPARE(item.value("prompt").toString(), QString("加一顶帽子"));
        QCOMPARE(QImage(item.value("file").toString()).size(), QSize(160, 90));
    }

    // The task stops at the first failing image: what came back is printed, the notice says why
    // the rest is missing, and the run still counts as a success.
    void partialResult()
    {
        QVERIFY(m_session->sim->setImageQuota("demo", 1, 0));
        const CliResult result = runCli({"generate", "三只猫", "--count", "3"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.outLines().size(), 1);
        QCOMPARE(result.lastErrorLine(), QString("已完成 1 张，其余未完成：当前玛那不足，请检查剩余额度或联系管理员。"));
    }

    // How the gateway's final word reaches a script: a failed answer that still carries an image
    // is a partial success; an interrupted request is a failure; a status nobody knows keeps the
    // record for a later resume.
    void gatewayOutcomes_data()
    {
        QTest::addColumn<ImageOutcome>("outcome");
        QTest::addColumn<bool>("pollOnly");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("recordKept");
        QTest::newRow("failed with one image") << ImageOutcome::FailedWithOneImage << false << 0
                                               << "生图已返回 1 张图片，另有 1 张未完成。" << false;
        QTest::newRow("interrupted") << ImageOutcome::Interrupted << false << 1
                                     << "上游连接中断，本次图片未完成，未扣除额度。" << false;
        QTest::newRow("unknown status, polled") << ImageOutcome::UnknownStatus << true << 1
                                                << "无法确认图片请求状态，请先查看图片记录。" << true;
    }

    void gatewayOutcomes()
    {
        QFETCH(ImageOutcome, outcome);
        QFETCH(bool, pollOnly);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        QFETCH(bool, recordKept);

        m_session->sim->imageFaults().outcome = outcome;
        m_session->sim->imageFaults().acceptOnly = pollOnly;
        const CliResult result = runCli({"generate", "雨夜"});
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.outLines().size(), exitCode == 0 ? 1 : 0);
        QCOMPARE(result.lastErrorLine(), message);
        QCOMPARE(runCli({"pending"}).outLines().size(), recordKept ? 1 : 0);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("no quota left") << QStringList{"generate", "猫"} << "当前玛那不足，请检查剩余额度或联系管理员。";
        QTest::newRow("unreadable source") << QStringList{"edit", "猫", "--image", "/nonexistent/cat.png"}
                                           << "无法读取图片文件：/nonexistent/cat.png";
    }

    void failures()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        QVERIFY(m_session->sim->setImageQuota("demo", 0, 0));
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.lastErrorLine(), message);
        QCOMPARE(result.out, QString());
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("count 0") << QStringList{"generate", "猫", "--count", "0"};
        QTest::newRow("count above the gateway's maximum") << QStringList{"generate", "猫", "--count", "5"};
        QTest::newRow("count not a number") << QStringList{"generate", "猫", "--count", "two"};
        QTest::newRow("unknown format") << QStringList{"generate", "猫", "--format", "gif"};
        QTest::newRow("unknown mode") << QStringList{"generate", "猫", "--mode", "fast"};
        QTest::newRow("quality the gateway does not offer") << QStringList{"generate", "猫", "--quality", "ultra"};
        QTest::newRow("blank prompt") << QStringList{"generate", "  "};
        QTest::newRow("edit without an image") << QStringList{"edit", "猫"};
        QTest::newRow("generate with an image") << QStringList{"generate", "猫", "--image", "a.png"};
        QTest::newRow("resume with creation options") << QStringList{"resume", "--count", "2"};
        QTest::newRow("pending with an argument") << QStringList{"pending", "x"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QString());
        QVERIFY(!result.err.isEmpty());
        QCOMPARE(m_session->sim->imageSubmissionCount(), 0);
    }

    // A connection lost after the gateway accepted the work: the command finds the outcome of
    // the very same request instead of asking again.
    void lostAnswerIsRecovered()
    {
        RouteFault drop;
        drop.dropConnection = true;
        drop.afterHandling = true;
        drop.count = 2; // Qt re-sends a dropped POST once
        m_session->sim->scriptFault("POST", "/api/images/generate", drop);
        QSignalSpy accepted(m_session->sim.get(), &GatewaySim::imageRequestAccepted);
        const CliResult result = runCli({"generate", "灯塔"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.outLines().size(), 1);
        QVERIFY(result.err.contains("连接中断，正在找回原请求的图片结果，请勿重复提交。"));
        QCOMPARE(accepted.size(), 1);
        QCOMPARE(m_session->sim->imageRunCount(accepted.first().first().toString()), 1);
    }

    // The process dies while the gateway still works: the record survives on disk, and another
    // run brings the image back without running the request again.
    void killedGenerateIsResumed()
    {
        CliResult result = runCli({"resume"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QString());

        m_session->sim->imageFaults().workTime = 1500ms;
        QSignalSpy accepted(m_session->sim.get(), &GatewaySim::imageRequestAccepted);
        QSignalSpy finished(m_session->sim.get(), &GatewaySim::imageRequestFinished);
        QProcess generate;
        m_session->cli.prepare(generate);
        generate.setArguments({"--gateway", m_session->sim->origin(), "generate", "被打断的画"});
        generate.start();
        QVERIFY(accepted.wait(20'000));
        generate.kill(); // SIGKILL
        QVERIFY(generate.waitForFinished());
        const QString requestId = accepted.first().first().toString();
        QVERIFY(requestId.startsWith("kavrel_"));
        // The gateway finishes the work meanwhile; the resumption finds the outcome at its first
        // look and need not wait between polls.
        QVERIFY(finished.wait(20'000));

        result = runCli({"pending"});
        QCOMPARE(result.exitCode, 0);
        const QJsonObject record = jsonLine(result.outLines().value(0));
        QCOMPARE(record.value("request_id").toString(), requestId);
        QCOMPARE(record.value("action").toString(), QString("generate"));
        QCOMPARE(record.value("prompt").toString(), QString("被打断的画"));

        result = runCli({"resume", "--out", outDir()});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.outLines().size(), 1);
        const QJsonObject item = jsonLine(result.outLines().first());
        QCOMPARE(item.value("prompt").toString(), QString("被打断的画"));
        QVERIFY(!QImage(item.value("file").toString()).isNull());
        QCOMPARE(m_session->sim->imageRunCount(requestId), 1);

        result = runCli({"pending"});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QString());
    }
};

QTEST_GUILESS_MAIN(CliImagesTest)
#include "tst_cli_images.moc"
