// kavrel-cli prompts: candidates from an idea or a picture, one JSON text per line, against the
// local gateway in-process; exit statuses and the last line of standard error for every failure.

#include "cli_runner.h"
#include "gateway_sim.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <memory>

using namespace kavrel::sim;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

// Drives the prompts command against the simulated gateway and checks the printed candidates, the
// exit status and the error text. Where a test needs a particular answer it sets it before the
// run, through promptAnswers() for the shape or content of the list or scriptFault() for a fixed
// reply. texts() turns output lines back into plain strings for comparison. Each test function and
// data row gets its own signed-in session from init(), so these settings do not carry over. Status
// 0 means candidates were printed, 1 that the request, the picture or the answer was of no use,
// and 2 wrong usage.
Q_DECLARE_METATYPE(kavrel::sim::PromptAnswerShape)

namespace {

// The JSON text of each line of standard output.
QStringList texts(const CliResult &result)
{
    QStringList found;
    for (const QString &line : result.outLines()) {
        // The brackets make a one-element array of the line, so that a bare JSON string can be
        // read as a document. The line "a" becomes ["a"] and yields a; a line holding "a", "b"
        // becomes an array of two and is rejected below.
        const QJsonDocument list = QJsonDocument::fromJson(u"["_s.append(line).append(u"]"_s).toUtf8());
        // A line that is not exactly one JSON string stays in the list with a marker, so the
        // comparison fails and shows the offending text instead of losing a line.
        found.append(list.isArray() && list.array().size() == 1 && list.array().at(0).isString()
                         ? list.array().at(0).toString()
                         : u"(not a JSON text) "_s + line);
    }
    return found;
}

} // namespace

class CliPromptsTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SignedInCli> m_session;

    CliResult runCli(const QStringList &arguments) const { return m_session->run(arguments); }

    QString picture(const QString &name, QSize size, QColor colour) const
    {
        // One solid colour gives the picture an unmistakable main colour, which fromAPicture()
        // looks for in the candidates. The file goes into the command's home folder, and the
        // suffix of the name decides its format.
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = m_session->cli.homePath(name);
        image.save(path);
        return path;
    }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<SignedInCli>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    void everyShapePrintsTheSameCandidates_data()
    {
        // QFETCH can only hand out the enum because its metatype is declared above.
        QTest::addColumn<PromptAnswerShape>("shape");
        QTest::newRow("object with a list") << PromptAnswerShape::ObjectList;
        QTest::newRow("bare list") << PromptAnswerShape::BareList;
        QTest::newRow("fenced JSON") << PromptAnswerShape::FencedJson;
        QTest::newRow("numbered text") << PromptAnswerShape::NumberedText;
    }

    void everyShapePrintsTheSameCandidates()
    {
        QFETCH(PromptAnswerShape, shape);
        m_session->sim->promptAnswers().shape = shape;
        // The quotation marks and the space belong to one argument. They must come out escaped in
        // the JSON text and whole again after texts().
        const CliResult result = runCli({"prompts", "雨夜的 \"灯塔\""});
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.err, QString());
        const QStringList candidates = texts(result);
        QCOMPARE(candidates,
                 (QStringList{u"雨夜的 \"灯塔\"，清晨柔光，细节丰富的写实摄影"_s, u"雨夜的 \"灯塔\"，水彩插画风格，色彩通透"_s,
                              u"雨夜的 \"灯塔\"，电影感构图，黄昏逆光，景深虚化"_s}));
    }

    // The picture goes up prepared: 2000 by 1000 arrives as 1600 by 800.
    void fromAPicture()
    {
        const CliResult result =
            runCli({"prompts", "--image", picture(u"宽图.png"_s, QSize(2000, 1000), Qt::red), "--count", "2"});
        QCOMPARE(result.exitCode, 0);
        const QStringList candidates = texts(result);
        QCOMPARE(candidates.size(), 2);
        // The start of the candidate names both the size and the colour: 2000 is scaled by 0.8 to
        // 1600, and 1000 by the same factor to 800, so the proportions stay.
        QVERIFY2(candidates.first().startsWith(u"一幅 1600×800 的画面，以红色为主色调"_s), qPrintable(candidates.first()));

        // A picture already below the limit keeps its 300 by 200; it must not be enlarged.
        const CliResult narrow = runCli({"prompts", "--image", picture(u"小图.png"_s, QSize(300, 200), Qt::blue)});
        QCOMPARE(narrow.exitCode, 0);
        QVERIFY(texts(narrow).first().startsWith(u"一幅 300×200 的画面，以蓝色为主色调"_s));
    }

    // A candidate keeps its line break inside its one line of output; --count cuts the list.
    void lineBreakStaysOnItsLine()
    {
        RouteFault answer;
        // A scripted fault with status 200 is an ordinary success whose body the test chooses.
        answer.status = 200;
        // In the raw literal \n is a backslash and a letter, that is a JSON escape, so the command
        // receives a real line break after decoding.
        answer.rawBody = R"({"candidates": ["第一行\n第二行", "乙", "丙"]})";
        answer.rawContentType = "application/json";
        m_session->sim->scriptFault("POST", u"/api/ai/prompt-candidates"_s, answer);
        const CliResult result = runCli({"prompts", "猫", "--count", "1"});
        QCOMPARE(result.exitCode, 0);
        // Compared undecoded, because texts() would hide how the break was written. With --count 1
        // the second and third candidates are left out.
        QCOMPARE(result.outLines(), QStringList{u"\"第一行\\n第二行\""_s});
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("neither") << QStringList{"prompts"};
        QTest::newRow("both") << QStringList{"prompts", "猫", "--image", "a.png"};
        QTest::newRow("two ideas") << QStringList{"prompts", "猫", "狗"};
        // The ideographic space U+3000 counts as blank too, so this idea is as good as none.
        QTest::newRow("blank idea") << QStringList{"prompts", " \u3000 "};
        // 0 and 4 are refused, while 1 and 2 are accepted in the tests above.
        QTest::newRow("count 0") << QStringList{"prompts", "猫", "--count", "0"};
        QTest::newRow("count 4") << QStringList{"prompts", "猫", "--count", "4"};
        QTest::newRow("an image option") << QStringList{"prompts", "猫", "--size", "1024x1024"};
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        const CliResult result = runCli(arguments);
        QCOMPARE(result.exitCode, 2);
        QCOMPARE(result.out, QString());
        QVERIFY(result.err.contains(u"kavrel-cli [--gateway URL] prompts IDEA [--count N]"_s));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("mode"); // "idea" or "image"
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("detail"); // empty: an empty body
        QTest::addColumn<QString>("lastLine");
        QTest::newRow("idea, with a detail") << "idea" << 503 << u"模型繁忙"_s << u"模型繁忙"_s;
        // The call's own message, as the panel shows it (the panel's fallback serves other failures).
        QTest::newRow("idea, without a detail") << "idea" << 400 << QString() << u"AI 生成咒文失败。"_s;
        QTest::newRow("picture, without a detail") << "image" << 400 << QString() << u"图片识别咒文失败。"_s;
    }

    void failures()
    {
        QFETCH(QString, mode);
        QFETCH(int, status);
        QFETCH(QString, detail);
        QFETCH(QString, lastLine);
        const bool image = mode == "image";
        RouteFault fault;
        fault.status = status;
        // An empty detail column replaces the whole body, which leaves the command no text from
        // the gateway and forces its own message.
        if (detail.isEmpty())
            fault.rawBody = QByteArray();
        else
            fault.detail = detail;
        // Ideas and pictures go to different routes, so the fault must sit on the one this row's
        // command will call.
        m_session->sim->scriptFault(
            "POST", image ? u"/api/ai/image-prompt-candidates"_s : u"/api/ai/prompt-candidates"_s, fault);
        const CliResult result = image ? runCli({"prompts", "--image", picture("p.png", QSize(40, 40), Qt::red)})
                                       : runCli({"prompts", "猫"});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.lastErrorLine(), lastLine);
    }

    void nothingUsable()
    {
        // The setting stays with the simulator until it is changed, so each run below sets its own
        // content first.
        m_session->sim->promptAnswers().content = PromptAnswerContent::EmptyList;
        CliResult result = runCli({"prompts", "猫"});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QString());
        // The advice depends on the source: another description for an idea, another picture for
        // an image.
        QCOMPARE(result.lastErrorLine(), u"没有生成可用咒文，请换个描述再试。"_s);

        m_session->sim->promptAnswers().content = PromptAnswerContent::UndecodableJson;
        result = runCli({"prompts", "--image", picture("p.png", QSize(40, 40), Qt::red)});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.lastErrorLine(), u"反推后没有得到可用咒文，请换张图片再试。"_s);

        m_session->sim->promptAnswers().content = PromptAnswerContent::RepeatInFirstThree;
        result = runCli({"prompts", "猫"});
        QCOMPARE(result.exitCode, 0);
        // Two lines instead of the usual three: a repeated candidate is printed once, and the
        // shorter list still counts as success.
        QCOMPARE(result.outLines().size(), 2);
    }

    void signedOutAndUnreadable()
    {
        // Nothing is ever saved under this name, so the path is valid but cannot be read. Unlike a
        // usage error this gives status 1.
        const QString missing = m_session->cli.homePath(u"没有这张图.png"_s);
        CliResult result = runCli({"prompts", "--image", missing});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.lastErrorLine(), u"无法读取图片文件："_s + missing);

        // The logout comes after the picture check, which has to fail on the file while the
        // session is still good.
        QCOMPARE(runCli({"logout"}).exitCode, 0);
        result = runCli({"prompts", "猫"});
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.out, QString());
        QCOMPARE(result.lastErrorLine(), u"登录已失效，请重新登录。"_s);
    }
};

QTEST_GUILESS_MAIN(CliPromptsTest)
#include "tst_cli_prompts.moc"
