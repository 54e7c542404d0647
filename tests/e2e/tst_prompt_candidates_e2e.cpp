// Prompt candidates end to end: the real client against the local gateway, in-process. Whatever
// shape the gateway's answer takes, the client reads the same candidates.

#include "blocking_wait.h"
#include "gateway_client.h"
#include "gateway_exception.h"
#include "gateway_sim.h"
#include "task_helpers.h"
#include "test_printers.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kavrel;
using namespace kavrel::sim;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

// Runs prompt-candidate requests from a signed-in GatewayClient against a GatewaySim living in the
// same process. Before each test a new directory, simulator and client are set up and the client
// logs in; afterwards they are torn down in reverse. A test steers the simulator through
// promptAnswers() or scriptFault(), then blocks on the client's task and compares the list or the
// failure it yields. Requests the client would not make itself are posted raw, with the client's
// session cookie.
Q_DECLARE_METATYPE(kavrel::sim::PromptAnswerShape)

class PromptCandidatesE2eTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<GatewaySim> m_sim;
    std::unique_ptr<GatewayClient> m_client;

    // Writes a single-colour image into the test's directory and returns its path. QImage::save()
    // picks the format from the suffix of the name, so red.png becomes a PNG and blue.jpg a JPEG.
    QString picture(const QString &name, QSize size, QColor colour) const
    {
        const QString path = m_dir->filePath(name);
        QImage image(size, QImage::Format_RGB32);
        image.fill(colour);
        image.save(path);
        return path;
    }

    // The raw answer of a route, for what the client never sends: status and body.
    std::pair<int, QJsonObject> rawAnswer(const QString &path, const QByteArray &body,
                                          const QByteArray &contentType = "application/json")
    {
        // A separate manager starts with an empty cookie jar, so the login made in init() reaches
        // this request only through the header taken from the client's jar.
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(m_sim->origin() + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        for (const QNetworkCookie &cookie : m_client->cookieJar()->cookiesForUrl(QUrl(m_sim->origin())))
            request.setRawHeader("Cookie", cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
        QNetworkReply *reply = network.post(request, body);
        // post() returns before anything is sent, so a nested loop runs until finished, when
        // status and body are complete.
        QEventLoop loop;
        connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // With no HTTP response at all the attribute is invalid and the status reads 0, which
        // matches none of the expected codes.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // A body that is not a JSON object gives an empty object, so a later lookup of "detail"
        // yields nothing and the comparison fails.
        const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
        reply->deleteLater();
        return {status, answer};
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_sim = std::make_unique<GatewaySim>();
        // Listening comes before the client is built, because the client's Config takes the
        // simulator's origin.
        QVERIFY(m_sim->listen() != 0);
        // The cookie file lies in the per-test directory, so no session carries over from one test
        // to the next.
        m_client = std::make_unique<GatewayClient>(nullptr,
                                                   GatewayClient::Config{m_sim->origin(), m_dir->filePath(".cookies")});
        m_client->init();
        blockingWait(m_client->login(u"demo"_s, u"Kavrel-demo-1"_s));
    }

    void cleanup()
    {
        // The client goes first, while the gateway it talks to and the directory of its cookie
        // file still exist.
        m_client.reset();
        m_sim.reset();
        m_dir.reset();
    }

    // Each of the four shapes reads as the same three candidates, taken from the idea's words.
    void everyShapeGivesTheSameCandidates_data()
    {
        QTest::addColumn<PromptAnswerShape>("shape");
        QTest::newRow("object with a list") << PromptAnswerShape::ObjectList;
        QTest::newRow("bare list") << PromptAnswerShape::BareList;
        QTest::newRow("fenced JSON") << PromptAnswerShape::FencedJson;
        QTest::newRow("numbered text") << PromptAnswerShape::NumberedText;
    }

    void everyShapeGivesTheSameCandidates()
    {
        QFETCH(PromptAnswerShape, shape);
        // The expected list is fetched before the row's shape is set, under the new simulator's
        // starting shape. The idea carries braces and a line break on purpose: "灯塔下的 {猫}\n和海" has
        // to come back as "灯塔下的 猫 和海", with one blank on each side of 猫.
        const QStringList expected = blockingWait(m_client->generatePromptCandidates(u"灯塔下的 {猫}\n和海"_s));
        QCOMPARE(expected.size(), 3);
        for (const QString &candidate : expected) {
            QVERIFY2(candidate.contains(u"灯塔下的 猫 和海"_s), qPrintable(candidate));
            QVERIFY(!candidate.contains(u'\n') && !candidate.contains(u'{'));
        }

        // The setting stays in force for later requests until it is overwritten.
        m_sim->promptAnswers().shape = shape;
        QCOMPARE(blockingWait(m_client->generatePromptCandidates(u"灯塔下的 {猫}\n和海"_s)), expected);

        const QString red = picture(u"red.png"_s, QSize(64, 48), Qt::red);
        // Leaves the row's shape for the baseline picture request. Taken under the row's own
        // shape, both lists would come from the same format and their equality would show nothing.
        m_sim->promptAnswers().shape = PromptAnswerShape::ByRequest;
        const QStringList fromPicture = blockingWait(m_client->identifyImagePromptCandidates(red));
        m_sim->promptAnswers().shape = shape;
        QCOMPARE(blockingWait(m_client->identifyImagePromptCandidates(red)), fromPicture);
        QCOMPARE(fromPicture.size(), 3);
        // The first candidate names the size and the colour, so the picture's content must have
        // been read, not just its name.
        QVERIFY2(fromPicture.first().contains(u"64×48"_s) && fromPicture.first().contains(u"红色"_s),
                 qPrintable(fromPicture.first()));
    }

    // The same request gets the same answer; divergent and edit-intention candidates differ.
    void deterministicAndDistinct()
    {
        const QStringList idea = blockingWait(m_client->generatePromptCandidates(u"雪山"_s));
        QCOMPARE(blockingWait(m_client->generatePromptCandidates(u"雪山"_s)), idea);
        const QStringList edit = blockingWait(m_client->generateEditPromptCandidates(u"雪山"_s, false));
        const QStringList wild = blockingWait(m_client->generateEditPromptCandidates(u"雪山"_s, true));
        QCOMPARE(edit.size(), 3);
        QCOMPARE(wild.size(), 3);
        QVERIFY(edit != idea && wild != edit);
        // A set drops duplicates, so size 3 means that the three candidates differ from one
        // another.
        QCOMPARE(QSet<QString>(idea.begin(), idea.end()).size(), 3);

        const QString blue = picture(u"blue.jpg"_s, QSize(40, 40), Qt::blue);
        const QStringList plain = blockingWait(m_client->identifyImagePromptCandidates(blue));
        const QStringList divergent = blockingWait(m_client->identifyImagePromptCandidates(blue, true));
        QVERIFY(plain.first().contains(u"蓝色"_s));
        QVERIFY(plain != divergent);
    }

    void answersWithoutEnoughCandidates()
    {
        m_sim->promptAnswers().content = PromptAnswerContent::RepeatInFirstThree;
        for (const PromptAnswerShape shape : {PromptAnswerShape::ObjectList, PromptAnswerShape::BareList,
                                              PromptAnswerShape::FencedJson, PromptAnswerShape::NumberedText}) {
            // One repeat among the first three leaves two candidates in each shape: the client
            // drops the duplicate and does not fail.
            m_sim->promptAnswers().shape = shape;
            QCOMPARE(blockingWait(m_client->generatePromptCandidates(u"河流"_s)).size(), 2);
        }
        // Only the content changes from here on; the shape is still NumberedText from the last
        // pass of the loop.
        m_sim->promptAnswers().content = PromptAnswerContent::EmptyList;
        QCOMPARE(blockingWait(m_client->generatePromptCandidates(u"河流"_s)), QStringList());
        m_sim->promptAnswers().content = PromptAnswerContent::UndecodableJson;
        QCOMPARE(blockingWait(m_client->generatePromptCandidates(u"河流"_s)), QStringList());
    }

    void refusals()
    {
        // The suffix promises a picture but the bytes are plain text, so the refusal has to rest
        // on the content.
        const QString notAPicture = m_dir->filePath(u"notes.png"_s);
        QFile file(notAPicture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("just words");
        file.close();
        auto failure = failureOf(m_client->identifyImagePromptCandidates(notAPicture));
        QVERIFY(failure);
        QCOMPARE(failure->statusCode, std::optional<int>(400));
        QCOMPARE(failure->message, u"无法读取上传的图片，请换一张 PNG、JPEG 或 WebP 图片。"_s);

        // A blank idea is refused in the framework's shape.
        const QString ideaPath = u"/api/ai/prompt-candidates"_s;
        const auto [status, answer] = rawAnswer(ideaPath, R"({"idea": " \u3000 ", "count": 3})");
        QCOMPARE(status, 422);
        QCOMPARE(answer.value("detail").toArray().first().toObject().value("loc").toArray(),
                 (QJsonArray{"body", "idea"}));
        QCOMPARE(rawAnswer(ideaPath, R"({"count": 3})").first, 422);
        // Neither a picture nor an idea.
        const auto [formStatus, formAnswer] =
            rawAnswer(u"/api/ai/image-prompt-candidates"_s,
                      "--b\r\nContent-Disposition: form-data; name=\"count\"\r\n\r\n3\r\n--b--\r\n",
                      "multipart/form-data; boundary=b");
        // The form holds a count part and nothing else, and the error points at the idea, as it
        // does for the JSON route.
        QCOMPARE(formStatus, 422);
        QCOMPARE(formAnswer.value("detail").toArray().first().toObject().value("loc").toArray(),
                 (QJsonArray{"body", "idea"}));

        RouteFault down;
        down.status = 503;
        down.detail = u"模型繁忙"_s;
        m_sim->scriptFault("POST", u"/api/ai/prompt-candidates"_s, down);
        failure = failureOf(m_client->generatePromptCandidates(u"河流"_s));
        QVERIFY(failure);
        // The detail sent along with the 503 reaches the caller as the failure's message, word for
        // word.
        QCOMPARE(failure->message, u"模型繁忙"_s);

        blockingWait(m_client->logout());
        failure = failureOf(m_client->generatePromptCandidates(u"河流"_s));
        QVERIFY(failure);
        // Without a session the same call ends in 401, not in the 503 scripted above.
        QCOMPARE(failure->statusCode, std::optional<int>(401));
    }
};

// A QCoreApplication is enough here, since QImage needs no window system.
QTEST_GUILESS_MAIN(PromptCandidatesE2eTest)
#include "tst_prompt_candidates_e2e.moc"
