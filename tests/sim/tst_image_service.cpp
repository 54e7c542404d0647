// The local gateway's image service over the wire: capabilities, generate and edit, request ids
// that never run twice, slow work answered 202 and polled, scripted faults and outcomes, and the
// "/files/" paths that only the owner may read.

#include "gateway_sim.h"
#include "sim_browser.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>

using namespace kavrel::sim;
using kavrel::test::Answer;
using kavrel::test::Browser;

// outcomes_data() keeps this enum in a test table column, and QTest stores columns through Qt's
// meta type system. The macro specialises a Qt template, so it has to stand at global scope,
// outside the namespaces.
Q_DECLARE_METATYPE(kavrel::sim::ImageOutcome)
using namespace std::chrono_literals;

namespace {

// Builds a complete generate body that the service accepts as it stands. Tests that need a bad or
// special request start from it and overwrite or remove one field, so a refusal can be traced to
// that field.
QJsonObject order(const QString &prompt, const QString &size = "256x256", const QString &format = "png")
{
    return {{"prompt", prompt},       {"n", 1},           {"size", size},
            {"quality", "high"},      {"background", "auto"}, {"output_format", format},
            {"response_format", "url"}, {"client_batch_index", 1}};
}

// The "/files/" path and query of an image address, whatever host it names.
QString mediaPath(const QJsonObject &reply)
{
    // Missing keys or an empty "data" array don't stop the chain: each lookup falls back to an
    // empty value and the result is a bare "?". Tests that use the path therefore also check the
    // status or the content of the fetch.
    const QUrl url(reply.value("data").toArray().first().toObject().value("url").toString());
    return url.path() + '?' + url.query();
}

// Asks the gateway for the signed-in user's generate counter. A missing key reads as 0 through
// toInt(), so compare the result with an earlier reading instead of with a fixed number.
int generateUsed(Browser &browser)
{
    return browser.get("/api/auth/me").json().value("quota_summary").toObject().value("generate").toObject().value("used").toInt();
}

} // namespace

// Each test function, and each row of a "_data" table, runs between its own init() and cleanup().
// Run counts, quota and scripted faults therefore start afresh, and the rows of one table can send
// the same request ids without the second row being taken for a repeat.
class ImageServiceTest final : public QObject
{
    Q_OBJECT

private:
    // Declared before m_demo, so that if members are destroyed without cleanup() the browser still
    // goes before the gateway it talks to.
    std::unique_ptr<GatewaySim> m_sim;
    std::unique_ptr<Browser> m_demo;

    // Puts the id into the path without escaping it, so pass ids made of plain characters; the
    // tests here poll with letters, digits and underscores.
    QString statusPath(const QByteArray &id) const { return "/api/images/requests/" + QString::fromLatin1(id); }

private Q_SLOTS:
    void init()
    {
        m_sim = std::make_unique<GatewaySim>();
        // listen() gives 0 on failure. The check comes before origin() is read, and a failure here
        // makes QTest skip the test function instead of running it without a gateway.
        QVERIFY(m_sim->listen() != 0);
        m_demo = std::make_unique<Browser>(m_sim->origin());
        QVERIFY(m_demo->signIn("demo", "Kavrel-demo-1"));
    }

    void cleanup()
    {
        // The reverse of init(): the browser goes first, while the gateway it was built for still
        // exists.
        m_demo.reset();
        m_sim.reset();
    }

    void capabilities()
    {
        // A browser that never signs in, to show that the capabilities need a session.
        Browser stranger(m_sim->origin());
        QCOMPARE(stranger.get("/api/meta/image-capabilities").status, 401);

        QJsonObject caps = m_demo->get("/api/meta/image-capabilities").json();
        QCOMPARE(caps.value("request_recovery").toObject().value("enabled"), QJsonValue(true));
        QCOMPARE(caps.value("image_modes").toObject().value("current").toString(), QString("general"));
        QVERIFY(caps.value("profile").toObject().value("edit").toObject().value("sizes").isArray());

        // Changed while the gateway is already serving: the next request must show the new value,
        // so the switch is read per request and not fixed at start.
        m_sim->imageFaults().requestRecovery = false;
        caps = m_demo->get("/api/meta/image-capabilities").json();
        QCOMPARE(caps.value("request_recovery").toObject().value("enabled"), QJsonValue(false));
    }

    // Real images of the asked size and format, drawn from the prompt alone, served to the owner.
    void generateServesRealImages_data()
    {
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("expected");
        QTest::addColumn<QByteArray>("readerFormat");
        QTest::newRow("png") << "1536x1024" << "png" << QSize(1536, 1024) << QByteArray("png");
        // "auto" names no size, so the service picks one; for this order it is 1024x1024. The
        // reply must carry the size picked, not the word "auto".
        QTest::newRow("jpeg, auto size") << "auto" << "jpeg" << QSize(1024, 1024) << QByteArray("jpeg");
        QTest::newRow("webp, small") << "96x64" << "webp" << QSize(96, 64) << QByteArray("webp");
    }

    void generateServesRealImages()
    {
        QFETCH(QString, size);
        QFETCH(QString, format);
        QFETCH(QSize, expected);
        QFETCH(QByteArray, readerFormat);

        const Answer first = m_demo->post("/api/images/generate", order("山间小屋", size, format), "kavrel_a1");
        QCOMPARE(first.status, 200);
        const QJsonObject reply = first.json();
        const QJsonObject item = reply.value("data").toArray().first().toObject();
        // The size comes back as text in the same form as the request uses: QSize(96, 64) is
        // expected as "96x64".
        QCOMPARE(item.value("size").toString(), QString("%1x%2").arg(expected.width()).arg(expected.height()));
        // The address names another host; the path is the gateway's.
        const QUrl url(item.value("url").toString());
        QVERIFY(url.host() != "127.0.0.1");
        QVERIFY(url.path().startsWith("/files/"));
        QVERIFY(reply.value("quota_summary").toObject().contains("generate"));
        QVERIFY(reply.value("history_retention_quota_summary").toObject().contains("edit"));
        QCOMPARE(reply.value("image_request_id").toString(), QString("kavrel_a1"));

        // Not const, because QBuffer below takes a pointer to the body. The bytes are compared
        // again at the end, so nothing may change them in between.
        Answer file = m_demo->get(mediaPath(reply));
        QCOMPARE(file.status, 200);
        QBuffer buffer(&file.body);
        // No format is passed, so the reader finds it from the bytes themselves, and it opens the
        // buffer for reading on its own. A file with the right content type but another encoding
        // fails here. Reading WebP needs the plugin from Qt's image formats module.
        QImageReader reader(&buffer);
        QCOMPARE(reader.format(), readerFormat);
        QCOMPARE(reader.size(), expected);
        QCOMPARE(file.contentType, "image/" + readerFormat);

        // Same prompt, same picture.
        const Answer second = m_demo->post("/api/images/generate", order("山间小屋", size, format), "kavrel_a2");
        // The second order used a new request id, so it was a run of its own and not a replay of
        // the first answer. Equal bytes then show that nothing but the order goes into the
        // picture, such as the time or a random seed.
        QCOMPARE(m_demo->get(mediaPath(second.json())).body, file.body);
    }

    void transparentBackgroundKeepsAlpha()
    {
        // order() asks for PNG by default, which can carry alpha. The same background with JPEG is
        // refused, as the first row of refusals_data() shows.
        QJsonObject body = order("玻璃球");
        body["background"] = "transparent";
        const Answer answer = m_demo->post("/api/images/generate", body);
        QCOMPARE(answer.status, 200);
        const QImage image = QImage::fromData(m_demo->get(mediaPath(answer.json())).body);
        QVERIFY(image.hasAlphaChannel());
        // An alpha channel alone would also fit a fully opaque picture, so a corner pixel is
        // checked to be completely clear.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
    }

    // A repeated request id answers from the first run: one run, one charge, the same image.
    void repeatedRequestIdRunsOnce()
    {
        // Read before the first post, so the check below measures what the two posts add and
        // doesn't depend on what the demo account has already used.
        const int usedBefore = generateUsed(*m_demo);
        const Answer first = m_demo->post("/api/images/generate", order("海边灯塔"), "kavrel_same");
        const Answer again = m_demo->post("/api/images/generate", order("海边灯塔"), "kavrel_same");
        QCOMPARE(first.status, 200);
        QCOMPARE(again.status, 200);
        // Compares the whole reply, image address and quota summary included. A second run, or a
        // reply built anew with other values, would differ somewhere.
        QCOMPARE(again.json(), first.json());
        QCOMPARE(m_sim->imageRunCount("kavrel_same"), 1);
        // Two posts raise the counter by one: from 0 it must read 1, not 2.
        QCOMPARE(generateUsed(*m_demo), usedBefore + 1);

        // Another user may neither reuse the id nor read its status.
        Browser admin(m_sim->origin());
        QVERIFY(admin.signIn("admin", "Kavrel-admin-1"));
        // The body is the same as the demo's, so the refusal can only come from who is asking. The
        // id stays bound to its first user, and the run count below stays at 1.
        QCOMPARE(admin.post("/api/images/generate", order("海边灯塔"), "kavrel_same").status, 409);
        QCOMPARE(admin.get(statusPath("kavrel_same")).status, 404);
        QCOMPARE(m_sim->imageRunCount("kavrel_same"), 1);
    }

    // Slow work: with a request id the answer is 202 at once and the outcome is polled; without
    // one the answer is held until the image is ready.
    void slowWorkIsPolled()
    {
        // Must be set before the post. It also has to outlast the next three requests, which all
        // expect to find the work still running.
        m_sim->imageFaults().workTime = 300ms;
        const Answer accepted = m_demo->post("/api/images/generate", order("慢慢画"), "kavrel_slow");
        QCOMPARE(accepted.status, 202);
        QCOMPARE(accepted.json().value("status").toString(), QString("running"));
        QCOMPARE(m_demo->get(statusPath("kavrel_slow")).json().value("status").toString(), QString("running"));
        // A repeat while it runs is told the same, and runs nothing.
        QCOMPARE(m_demo->post("/api/images/generate", order("慢慢画"), "kavrel_slow").status, 202);

        QJsonObject status;
        // The macro evaluates its expression again and again until it matches or 5 seconds pass,
        // so each try sends a new poll. The assignment inside keeps the last reply in status, and
        // the checks below read that reply.
        QTRY_COMPARE_WITH_TIMEOUT((status = m_demo->get(statusPath("kavrel_slow")).json()).value("status").toString(),
                                  QString("completed"), 5000);
        // The poll itself is answered 200 in any case. The result of the work is wrapped inside:
        // response_status is the HTTP status and response the body that a direct answer would have
        // had.
        QCOMPARE(status.value("response_status").toInt(), 200);
        QCOMPARE(m_demo->get(mediaPath(status.value("response").toObject())).status, 200);
        QCOMPARE(m_sim->imageRunCount("kavrel_slow"), 1);

        // The work time is still 300 ms, but without a request id there is nothing to poll, so
        // this call returns with the finished image and not with 202.
        const Answer held = m_demo->post("/api/images/generate", order("慢慢画"));
        QCOMPARE(held.status, 200);
        QVERIFY(!held.json().value("data").toArray().isEmpty());
    }

    void outcomes_data()
    {
        // Each row pairs one scripted outcome with its two views: the HTTP status of the post
        // itself, and the status word that polling the same id gives afterwards.
        QTest::addColumn<ImageOutcome>("outcome");
        QTest::addColumn<int>("directStatus");
        QTest::addColumn<QString>("pollStatus");
        QTest::addColumn<int>("images");
        // The one row where an error still brings an image: the reply is 502, yet its "data" holds
        // one item, so a client can't take an error status to mean that nothing was made.
        QTest::newRow("failed with one image") << ImageOutcome::FailedWithOneImage << 502 << "failed" << 1;
        QTest::newRow("interrupted") << ImageOutcome::Interrupted << 502 << "interrupted" << 0;
        QTest::newRow("unknown status") << ImageOutcome::UnknownStatus << 500 << "unknown" << 0;
    }

    void outcomes()
    {
        QFETCH(ImageOutcome, outcome);
        QFETCH(int, directStatus);
        QFETCH(QString, pollStatus);
        QFETCH(int, images);

        m_sim->imageFaults().outcome = outcome;
        const Answer direct = m_demo->post("/api/images/generate", order("雨夜"), "kavrel_out");
        QCOMPARE(direct.status, directStatus);
        // A missing "data" key reads as an empty array, so the rows that expect 0 accept both an
        // empty list and none at all.
        QCOMPARE(direct.json().value("data").toArray().size(), images);
        QCOMPARE(direct.json().value("image_request_id").toString(), QString("kavrel_out"));

        const QJsonObject status = m_demo->get(statusPath("kavrel_out")).json();
        QCOMPARE(status.value("status").toString(), pollStatus);
        // A failed run is polled like a finished one, with its error reply wrapped in "response",
        // so the detail is found in there. An interrupted run has its detail at the top level of
        // the status instead.
        if (pollStatus == "failed") {
            QCOMPARE(status.value("response_status").toInt(), 502);
            QCOMPARE(status.value("response").toObject().value("data").toArray().size(), 1);
            QVERIFY(!status.value("response").toObject().value("detail").toString().isEmpty());
        }
        if (pollStatus == "interrupted")
            QVERIFY(!status.value("detail").toString().isEmpty());
    }

    // Faults before the work starts leave nothing to poll; after it, the outcome stays to poll.
    void scriptedFaults()
    {
        // Without afterHandling the fault answers in place of the route. The order never reaches
        // the image service, which is why the id is unknown afterwards and its run count is 0.
        RouteFault refused;
        refused.status = 503;
        m_sim->scriptFault("POST", "/api/images/generate", refused);
        QCOMPARE(m_demo->post("/api/images/generate", order("桥"), "kavrel_f1").status, 503);
        const Answer unknown = m_demo->get(statusPath("kavrel_f1"));
        QCOMPARE(unknown.status, 404);
        QCOMPARE(unknown.json().value("detail").toString(), QString("图片请求不存在。"));
        QCOMPARE(m_sim->imageRunCount("kavrel_f1"), 0);

        // Qt re-sends a POST once when the connection breaks: drop both tries.
        RouteFault dropped;
        // With afterHandling the route does its work first and the finished reply is then lost.
        // The client sees no HTTP status, which Answer reports as 0, while the outcome can still
        // be polled. Both tries carry the same request id, so they add up to one run.
        dropped.dropConnection = true;
        dropped.afterHandling = true;
        dropped.count = 2;
        m_sim->scriptFault("POST", "/api/images/generate", dropped);
        QCOMPARE(m_demo->post("/api/images/generate", order("桥"), "kavrel_f2").status, 0);
        QCOMPARE(m_demo->get(statusPath("kavrel_f2")).json().value("status").toString(), QString("completed"));
        QCOMPARE(m_sim->imageRunCount("kavrel_f2"), 1);

        // The same split without a broken connection: the client is told 504 although the image
        // was made, and polling finds it completed.
        RouteFault timedOut;
        timedOut.status = 504;
        timedOut.afterHandling = true;
        m_sim->scriptFault("POST", "/api/images/generate", timedOut);
        QCOMPARE(m_demo->post("/api/images/generate", order("桥"), "kavrel_f3").status, 504);
        QCOMPARE(m_demo->get(statusPath("kavrel_f3")).json().value("status").toString(), QString("completed"));

        // A pattern matches any id; faults of one route are used up in order; other routes untouched.
        RouteFault pollDown;
        pollDown.status = 503;
        RouteFault emptyBody;
        emptyBody.status = 502;
        // Setting rawBody sends these bytes as the body. pollDown leaves it unset and so gets the
        // gateway's own JSON with a detail text.
        emptyBody.rawBody = QByteArray();
        m_sim->scriptFault("GET", "/api/images/requests/{id}", pollDown);
        m_sim->scriptFault("GET", "/api/images/requests/{id}", emptyBody);
        QCOMPARE(m_demo->get("/api/meta/image-capabilities").status, 200);
        // The queue belongs to the route, not to an id: polling f3 takes the 503, polling f2 takes
        // the 502, and f3 again is answered normally because each fault was good for one request.
        const Answer first = m_demo->get(statusPath("kavrel_f3"));
        QCOMPARE(first.status, 503);
        QCOMPARE(first.json().value("detail").toString(), QString("网关暂时不可用（本地网关模拟故障）。"));
        const Answer second = m_demo->get(statusPath("kavrel_f2"));
        QCOMPARE(second.status, 502);
        QCOMPARE(second.body, QByteArray());
        QCOMPARE(m_demo->get(statusPath("kavrel_f3")).status, 200);
    }

    // A delay holds the route's own answer back; clearFaults forgets what is not used yet.
    void delayedAndClearedFaults()
    {
        // No status is set, so the route still gives its normal 200, only later.
        RouteFault slow;
        slow.delay = 400ms;
        m_sim->scriptFault("GET", "/api/meta/image-capabilities", slow);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(m_demo->get("/api/meta/image-capabilities").status, 200);
        // Accepts 20 ms less than the scripted 400, so a timer that fires slightly early doesn't
        // fail the test.
        QVERIFY2(clock.elapsed() >= 380, qPrintable(QString::number(clock.elapsed())));

        RouteFault refused;
        refused.status = 500;
        // One of the three is used by the next request. The other two are still waiting when
        // clearFaults() runs, and without that call the last request would get 500 again.
        refused.count = 3;
        m_sim->scriptFault("GET", "/api/meta/image-capabilities", refused);
        QCOMPARE(m_demo->get("/api/meta/image-capabilities").status, 500);
        m_sim->clearFaults();
        QCOMPARE(m_demo->get("/api/meta/image-capabilities").status, 200);
    }

    // The command line's "METHOD PATH STATUS [COUNT]".
    void faultSpecs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("count");
        QTest::newRow("status") << "POST /api/ai/prompt-candidates 503" << true << 503 << false << 1;
        // The method may be written in lower case; faultSpecs() expects it back as "GET".
        QTest::newRow("count") << "get /api/images/requests/{id} 502 3" << true << 502 << false << 3;
        // The word "drop" stands where the status would, so the parsed status stays 0 and the 2
        // after it is the count.
        QTest::newRow("drop") << "POST /api/images/generate drop 2" << true << 0 << true << 2;
        // From here on the specs are invalid. Their last three values only fill the columns and
        // are not compared.
        QTest::newRow("no status") << "POST /api/images/generate" << false << 0 << false << 0;
        QTest::newRow("relative path") << "POST api/images 500" << false << 0 << false << 0;
        QTest::newRow("status out of range") << "POST /a 99" << false << 0 << false << 0;
        QTest::newRow("zero count") << "POST /a 500 0" << false << 0 << false << 0;
        QTest::newRow("extra word") << "POST /a 500 1 x" << false << 0 << false << 0;
    }

    void faultSpecs()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        RouteFault fault;
        // On success the result holds the method and the path, and the details go into fault. On a
        // bad spec the result is empty, so it must be checked before route is read.
        const auto route = parseFaultSpec(text, &fault);
        QCOMPARE(route.has_value(), valid);
        if (!valid)
            return;
        QFETCH(int, status);
        QFETCH(bool, drop);
        QFETCH(int, count);
        // For "get /api/images/requests/{id} 502 3" the words are split at spaces: word 0 becomes
        // "GET", and word 1 is the path, whose {id} pattern must come through unchanged.
        QCOMPARE(route->first, text.section(' ', 0, 0).toUpper().toLatin1());
        QCOMPARE(route->second, text.section(' ', 1, 1));
        QCOMPARE(fault.status, status);
        QCOMPARE(fault.dropConnection, drop);
        QCOMPARE(fault.count, count);
    }

    void filesOnlyForTheirOwner()
    {
        const QString path = mediaPath(m_demo->post("/api/images/generate", order("私人画")).json());
        QCOMPARE(m_demo->get(path).status, 200);
        Browser admin(m_sim->origin());
        QVERIFY(admin.signIn("admin", "Kavrel-admin-1"));
        // Another signed-in user gets the same 404 as for a file that doesn't exist, while a
        // browser without a session gets 403.
        QCOMPARE(admin.get(path).status, 404);
        Browser stranger(m_sim->origin());
        QCOMPARE(stranger.get(path).status, 403);
        QCOMPARE(m_demo->get("/files/images/none.png").status, 404);
    }

    void editUsesTheUploadedImage()
    {
        // Width and height differ, so a result that swapped them or used a fixed square size would
        // not pass.
        QImage source(200, 100, QImage::Format_RGB32);
        source.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        source.save(&buffer, "PNG");

        // Builds a new form for each call and hands it over as a plain pointer, keeping no hold on
        // it. The fields leave out "size" on purpose of the size check below: the service then has
        // to take it from the uploaded image.
        const auto form = [](const QByteArray &imageBytes, bool withImage) {
            auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
            const QList<QPair<QByteArray, QByteArray>> fields{{"prompt", "加一顶帽子"}, {"n", "1"},
                                                              {"output_format", "webp"}, {"client_batch_index", "2"}};
            for (const auto &[name, value] : fields) {
                QHttpPart part;
                part.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"" + name + "\"");
                part.setBody(value);
                multi->append(part);
            }
            if (withImage) {
                QHttpPart part;
                // The filename and content type mark this part as an uploaded file; the plain
                // fields above have neither.
                part.setHeader(QNetworkRequest::ContentDispositionHeader,
                               "form-data; name=\"image\"; filename=\"cat.png\"");
                part.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
                part.setBody(imageBytes);
                multi->append(part);
            }
            return multi;
        };

        const Answer edited = m_demo->send("POST", "/api/images/edit", {}, "kavrel_e1", form(png, true));
        QCOMPARE(edited.status, 200);
        const QJsonObject item = edited.json().value("data").toArray().first().toObject();
        QCOMPARE(item.value("size").toString(), QString("200x100")); // no size asked: the source's
        // Sent as the text "2" in the form and expected back as a JSON number.
        QCOMPARE(item.value("client_batch_index").toInt(), 2);
        const QImage result = QImage::fromData(m_demo->get(mediaPath(edited.json())).body, "webp");
        QCOMPARE(result.size(), QSize(200, 100));

        // Two different refusals: a form without the image part is 422, while a part that is
        // present but can't be read as an image is 400. The second still claims to be image/png,
        // so the bytes decide and not the header.
        QCOMPARE(m_demo->send("POST", "/api/images/edit", {}, {}, form(png, false)).status, 422);
        QCOMPARE(m_demo->send("POST", "/api/images/edit", {}, "kavrel_e2", form("not an image", true)).status, 400);
        QCOMPARE(m_sim->imageRunCount("kavrel_e2"), 0);
    }

    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QByteArray>("requestId");
        QTest::addColumn<int>("status");
        // Each body starts from a good order and spoils one thing. JPEG has no alpha channel, so
        // it is the pair of format and background that is refused here, not either value alone.
        QJsonObject transparentJpeg = order("x", "256x256", "jpeg");
        transparentJpeg["background"] = "transparent";
        QJsonObject twoImages = order("x");
        twoImages["n"] = 2;
        QJsonObject noPrompt = order("x");
        noPrompt.remove("prompt");
        QJsonObject badFormat = order("x", "256x256", "gif");
        QTest::newRow("transparent jpeg") << transparentJpeg << QByteArray("kavrel_r") << 400;
        QTest::newRow("size too large") << order("x", "8192x8192") << QByteArray() << 400;
        QTest::newRow("size not a size") << order("x", "big") << QByteArray() << 400;
        // 2 is a valid number for the field but is refused by the service with 400. Values outside
        // the field's bounds get 422 instead, as integerFieldBounds() shows.
        QTest::newRow("two images in one request") << twoImages << QByteArray() << 400;
        QTest::newRow("no prompt") << noPrompt << QByteArray() << 422;
        QTest::newRow("unknown format") << badFormat << QByteArray() << 422;
        // Ids end up as one segment of the status path, and a slash would split it in two.
        QTest::newRow("request id with a slash") << order("x") << QByteArray("a/b") << 400;
    }

    void refusals()
    {
        QFETCH(QJsonObject, body);
        QFETCH(QByteArray, requestId);
        QFETCH(int, status);
        const Answer answer = m_demo->post("/api/images/generate", body, requestId);
        QCOMPARE(answer.status, status);
        QCOMPARE(m_sim->imageRunCount(QString::fromLatin1(requestId)), 0);
    }

    // A whole number is held against the field's bounds however large it is (as the web framework
    // the gateway follows does); only a number with a fraction is no integer at all.
    void integerFieldBounds_data()
    {
        // The column is a double because 1e300 fits no integer type. It has no fraction, so it
        // must be reported as too large and not as a wrong type; 1.5 is the opposite case.
        QTest::addColumn<double>("n");
        QTest::addColumn<QString>("type");
        QTest::newRow("far above any integer") << 1e300 << "less_than_equal";
        QTest::newRow("far below any integer") << -1e300 << "greater_than_equal";
        QTest::newRow("fraction") << 1.5 << "int_type";
    }

    void integerFieldBounds()
    {
        QFETCH(double, n);
        QFETCH(QString, type);
        QJsonObject body = order("x");
        body["n"] = n;
        const Answer answer = m_demo->post("/api/images/generate", body);
        QCOMPARE(answer.status, 422);
        const QJsonArray detail = answer.json().value("detail").toArray();
        // Exactly one complaint per field: a number out of bounds must not be reported as a wrong
        // type as well.
        QCOMPARE(detail.size(), 1);
        QCOMPARE(detail.first().toObject().value("type").toString(), type);
    }

    // Quota is checked before the work and charged once per image.
    void quotaRunsOut()
    {
        // Leaves the demo one generate. The first post takes it, and the second is refused before
        // any work starts, so its id is echoed in the reply but has no run.
        QVERIFY(m_sim->setImageQuota("demo", 1, 0));
        QCOMPARE(m_demo->post("/api/images/generate", order("一")).status, 200);
        const Answer refused = m_demo->post("/api/images/generate", order("二"), "kavrel_q");
        QCOMPARE(refused.status, 403);
        QVERIFY(refused.json().value("detail").toString().contains("quota"));
        QCOMPARE(refused.json().value("image_request_id").toString(), QString("kavrel_q"));
        QCOMPARE(m_sim->imageRunCount("kavrel_q"), 0);
    }
};

// Runs the tests under a QCoreApplication: the network calls get their event loop and no display
// is needed, since QImage works without one.
QTEST_GUILESS_MAIN(ImageServiceTest)
#include "tst_image_service.moc"
