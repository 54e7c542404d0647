// The scripted gateway seen from a plain QNetworkAccessManager: every fault and feature must
// look to a client exactly as it would from a real server.

#include "scripted_gateway.h"

#include <QElapsedTimer>
#include <QHttpMultiPart>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using kavrel::test::HeaderList;
using kavrel::test::RecordedRequest;
using kavrel::test::ScriptedGateway;
using kavrel::test::ScriptedReply;

// Lets a whole reply be a column of the data tables below, which QFETCH reads back by this type.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)

namespace {

// What a client got back from one exchange.
struct Answer
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    // Stays an invalid QVariant when no status line arrived, so a broken exchange differs from any
    // real status.
    QVariant status;
    QByteArray body;
    QList<QNetworkReply::RawHeaderPair> headers;

    // The first match wins. An absent header and one with an empty value both give an empty
    // result, which is how the 204 row can expect no Content-Type.
    [[nodiscard]] QByteArray header(const QByteArray &name) const
    {
        for (const auto &[key, value] : headers) {
            if (key.compare(name, Qt::CaseInsensitive) == 0)
                return value;
        }
        return {};
    }
};

// Waits for the reply; one that does not finish in time is aborted, which shows as
// OperationCanceledError in the answer.
Answer finish(QNetworkReply *reply, int timeoutMs = 5000)
{
    // Takes ownership, so the reply is deleted on return and the caller must not touch it
    // afterwards. Whatever was parented to it, such as a multipart body, goes with it.
    std::unique_ptr<QNetworkReply> owner(reply);
    // A reply that was aborted earlier has already emitted finished(); waiting for the signal
    // again would use up the whole timeout.
    if (!reply->isFinished()) {
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!finished.wait(timeoutMs)) {
            qWarning("reply to %s did not finish in %d ms", qPrintable(reply->url().toString()), timeoutMs);
            // abort() finishes the reply at once, so the fields below can be read straight after
            // it.
            reply->abort();
        }
    }
    // Everything is copied out here because the reply does not survive this function.
    Answer answer;
    answer.error = reply->error();
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    return answer;
}

// The same seed gives the same bytes, so a failure can be repeated. Values span 0 to 255, so zero
// bytes and line breaks can turn up anywhere in the data.
QByteArray patternedBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

} // namespace

// Client and gateway share one thread and one event loop. A test therefore has to wait by running
// that loop, through finish(), QTRY_COMPARE, QSignalSpy::wait() or QTest::qWait(); a blocking
// sleep would stop both sides.
class TestScriptedGateway final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void answersWithStatusAndBody_data();
    void answersWithStatusAndBody();
    void routing_data();
    void routing();
    void sequenceAnswersInOrderThenRepeatsLast();
    void cookiesReachTheClientAndComeBack();
    void delayHoldsTheAnswerButNotTheLog();
    void pacedBodyArrivesWholeButSlowly();
    void faultsBreakTheExchange_data();
    void faultsBreakTheExchange();
    void neverAnswerStaysSilentUntilTheGatewayGoes();
    void clientGivingUpBeforeADelayedAnswerIsHarmless();
    void multipartPartsAreByteExact();
    void redirectCarriesLocation();
    void pathsAreRecordedDecodedAndAsSent_data();
    void pathsAreRecordedDecodedAndAsSent();
    void jsonBodiesAreRecorded_data();
    void jsonBodiesAreRecorded();

private:
    QNetworkReply *send(const QByteArray &verb, const QByteArray &encodedPath, const QByteArray &body = {},
                        const HeaderList &headers = {});

    std::unique_ptr<ScriptedGateway> m_gateway;
    std::unique_ptr<QNetworkAccessManager> m_nam;
};

// Runs before each test function and each row of its table, so routes, log, cookies and open
// connections do not carry over. When a check fails here, QtTest skips the test function itself.
void TestScriptedGateway::init()
{
    m_gateway = std::make_unique<ScriptedGateway>();
    QVERIFY(m_gateway->listen());
    QVERIFY(m_gateway->port() != 0);
    m_nam = std::make_unique<QNetworkAccessManager>();
}

void TestScriptedGateway::cleanup()
{
    // The client goes first: its manager owns the replies not yet taken by finish(), so they are
    // gone before the gateway closes its connections.
    m_nam.reset();
    // Does nothing after the test that has already destroyed the gateway itself.
    m_gateway.reset();
}

// The path must start with a slash, since it is appended directly to the origin, and must already
// be percent-encoded. The reply belongs to m_nam until it is handed to finish().
QNetworkReply *TestScriptedGateway::send(const QByteArray &verb, const QByteArray &encodedPath,
                                         const QByteArray &body, const HeaderList &headers)
{
    // fromEncoded() reads the escapes as escapes, so a %2F in the path stays an encoded slash and
    // does not become a separator.
    QNetworkRequest request(QUrl::fromEncoded(m_gateway->origin().toUtf8() + encodedPath));
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return m_nam->sendCustomRequest(request, verb, body);
}

// An empty contentType means that the header must be missing, as for the 204 answer without a
// body.
void TestScriptedGateway::answersWithStatusAndBody_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");

    QTest::newRow("json object") << ScriptedReply::json(200, QJsonObject{{"id", "a1"}, {"n", 2}}) << 200
                                 << QByteArray(R"({"id":"a1","n":2})") << QByteArray("application/json");
    QTest::newRow("json array, 422") << ScriptedReply::json(422, QJsonArray{QJsonObject{{"msg", "bad"}}})
                                     << 422 << QByteArray(R"([{"msg":"bad"}])")
                                     << QByteArray("application/json");
    // A bare number is a complete JSON text too, so the body is just the two characters 42.
    QTest::newRow("json scalar") << ScriptedReply::json(200, 42) << 200 << QByteArray("42")
                                 << QByteArray("application/json");
    QTest::newRow("chinese text, 503") << ScriptedReply::text(503, "服务繁忙") << 503
                                       << QByteArray("服务繁忙") << QByteArray("text/plain; charset=utf-8");
    // 599 is no registered status; the client must still receive the number and the body
    // unchanged.
    QTest::newRow("html, unusual status") << ScriptedReply::text(599, "<h1>oops</h1>", "text/html") << 599
                                          << QByteArray("<h1>oops</h1>") << QByteArray("text/html");
    QTest::newRow("empty, 204") << ScriptedReply::empty(204) << 204 << QByteArray() << QByteArray();
}

void TestScriptedGateway::answersWithStatusAndBody()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);

    m_gateway->on("GET", "/api/thing", reply);
    const Answer answer = finish(send("GET", "/api/thing"));

    QCOMPARE(answer.status.toInt(), status);
    QCOMPARE(answer.body, body);
    QCOMPARE(answer.header("Content-Type"), contentType);
    // QNetworkAccessManager reports statuses from 400 up as errors although the exchange itself
    // worked: 200 and 204 must give NoError, while 422, 503 and 599 must not.
    QCOMPARE(answer.error == QNetworkReply::NoError, status < 400);
}

// The rows share the five routes that routing() registers, so each expected body names the route
// that has to win.
void TestScriptedGateway::routing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    const QByteArray notFound = R"({"detail":"Not Found"})";
    QTest::newRow("exact beats prefix")
        << QByteArray("GET") << QByteArray("/api/items/special") << 200 << QByteArray("exact");
    QTest::newRow("prefix") << QByteArray("GET") << QByteArray("/api/items/x/y") << 200
                            << QByteArray("prefix");
    QTest::newRow("longest prefix") << QByteArray("GET") << QByteArray("/api/items/deep/z") << 200
                                    << QByteArray("longer prefix");
    QTest::newRow("later route replaces")
        << QByteArray("GET") << QByteArray("/api/replaced") << 200 << QByteArray("second");
    // The exact path is routed for GET only, so a POST to it falls through to the default 404.
    QTest::newRow("method matters") << QByteArray("POST") << QByteArray("/api/items/special") << 404
                                    << notFound;
    QTest::newRow("prefix keeps its slash")
        << QByteArray("GET") << QByteArray("/api/items") << 404 << notFound;
    QTest::newRow("unrouted") << QByteArray("DELETE") << QByteArray("/nowhere") << 404 << notFound;
}

void TestScriptedGateway::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(int, status);
    QFETCH(QByteArray, body);

    // The general prefix is registered first and the exact path after both prefixes, so the
    // specific routes have to win by the matching rules.
    m_gateway->on("GET", "/api/items/*", ScriptedReply::text(200, "prefix"));
    m_gateway->on("GET", "/api/items/deep/*", ScriptedReply::text(200, "longer prefix"));
    m_gateway->on("GET", "/api/items/special", ScriptedReply::text(200, "exact"));
    // Superseded by the next line: a GET request must be answered with the second text.
    m_gateway->on("get", "/api/replaced", ScriptedReply::text(200, "first"));
    m_gateway->on("GET", "/api/replaced", ScriptedReply::text(200, "second"));

    const Answer answer = finish(send(method, path));
    QCOMPARE(answer.status.toInt(), status);
    QCOMPARE(answer.body, body);
    // Requests without a route are logged as well, so the 404 rows also expect exactly one entry.
    QCOMPARE(m_gateway->requests().size(), 1);
    QCOMPARE(m_gateway->requests().constFirst().method, method);
}

void TestScriptedGateway::sequenceAnswersInOrderThenRepeatsLast()
{
    m_gateway->onSequence("GET", "/api/jobs/7",
                          {ScriptedReply::json(202, QJsonObject{{"status", "queued"}}),
                           ScriptedReply::json(202, QJsonObject{{"status", "running"}}),
                           ScriptedReply::json(200, QJsonObject{{"status", "done"}})});

    QList<QPair<int, QString>> seen;
    // Four requests for three scripted replies: the fourth must get the last one, 200 done, again.
    // Each exchange ends before the next begins, which fixes the order.
    for (int i = 0; i < 4; ++i) {
        const Answer answer = finish(send("GET", "/api/jobs/7"));
        seen.append({answer.status.toInt(), QJsonDocument::fromJson(answer.body)["status"].toString()});
    }
    const QList<QPair<int, QString>> expected{
        {202, "queued"}, {202, "running"}, {200, "done"}, {200, "done"}};
    QCOMPARE(seen, expected);
    QCOMPARE(m_gateway->requests("GET", "/api/jobs/7").size(), 4);
}

// Checks both directions: two Set-Cookie headers of one answer must reach the cookie jar
// separately, and the next request must bring both values back.
void TestScriptedGateway::cookiesReachTheClientAndComeBack()
{
    m_gateway->on("POST", "/api/login",
                  ScriptedReply::json(200, QJsonObject{{"ok", true}})
                      .withCookie("session=abc123; Path=/; HttpOnly")
                      .withCookie("csrf=x9; Path=/"));
    m_gateway->on("GET", "/api/me", ScriptedReply::json(200, QJsonObject{}));

    const Answer login = finish(send("POST", "/api/login", R"({"user":"u"})"));
    QCOMPARE(login.status.toInt(), 200);

    // Only name and value are compared; attributes such as HttpOnly are left out of this raw form.
    QStringList stored;
    for (const QNetworkCookie &cookie :
         m_nam->cookieJar()->cookiesForUrl(QUrl(m_gateway->origin() + "/api/me")))
        stored.append(QString::fromLatin1(cookie.toRawForm(QNetworkCookie::NameAndValueOnly)));
    // Sorted so that the check does not depend on the order in which the jar lists the cookies.
    stored.sort();
    QCOMPARE(stored, QStringList({"csrf=x9", "session=abc123"}));

    QCOMPARE(finish(send("GET", "/api/me")).status.toInt(), 200);
    const QList<RecordedRequest> me = m_gateway->requests("GET", "/api/me");
    QCOMPARE(me.size(), 1);
    // Looked up in lower case on purpose, as header names are case-insensitive. The values are
    // then searched for one by one, so their order in the header does not matter.
    const QByteArray cookieHeader = me.constFirst().header("cookie");
    QVERIFY2(cookieHeader.contains("session=abc123") && cookieHeader.contains("csrf=x9"), cookieHeader);
}

void TestScriptedGateway::delayHoldsTheAnswerButNotTheLog()
{
    m_gateway->on("GET", "/slow", ScriptedReply::text(200, "late").withDelay(400));
    // The spy has to exist before the request is sent, or the signal could be missed.
    QSignalSpy received(m_gateway.get(), &ScriptedGateway::requestReceived);

    QElapsedTimer clock;
    // Started before the request is sent, so the measured time covers the whole delay plus the
    // transfer.
    clock.start();
    QNetworkReply *reply = send("GET", "/slow");
    QVERIFY(received.wait(3000));
    // The request has been logged and announced by now, yet its answer must still be held back.
    QVERIFY(!reply->isFinished());
    QCOMPARE(received.constFirst().constFirst().value<RecordedRequest>().path, QStringLiteral("/slow"));

    const Answer answer = finish(reply);
    QVERIFY2(clock.elapsed() >= 400, QByteArray::number(clock.elapsed()));
    QCOMPARE(answer.status.toInt(), 200);
    QCOMPARE(answer.body, QByteArray("late"));
}

void TestScriptedGateway::pacedBodyArrivesWholeButSlowly()
{
    // 10,000 bytes in pieces of 1,000 make ten pieces; at 30 ms each, the body needs about 300 ms.
    const QByteArray body = patternedBytes(10 * 1000, 3);
    m_gateway->on("GET", "/paced",
                  ScriptedReply::text(200, body, "application/octet-stream").withPacing(1000, 30));

    QElapsedTimer clock;
    clock.start();
    QNetworkReply *reply = send("GET", "/paced");
    // After 120 ms only about four of the ten pieces can be out, so a finished reply would mean
    // that the pacing was ignored.
    QTest::qWait(120);
    QVERIFY(!reply->isFinished());

    const Answer answer = finish(reply);
    // Ten pieces 30 ms apart; coarse timers may fire up to 5 % early.
    QVERIFY2(clock.elapsed() >= 280, QByteArray::number(clock.elapsed()));
    QCOMPARE(answer.status.toInt(), 200);
    QCOMPARE(answer.error, QNetworkReply::NoError);
    // QVERIFY with == keeps thousands of binary bytes out of the failure message, which QCOMPARE
    // would try to print.
    QVERIFY(answer.body == body);
}

// The status column is a QVariant so that an invalid one can stand for an exchange that broke
// before any status line. The announced length is the full size of the body, while the body column
// holds only the half that gets through.
void TestScriptedGateway::faultsBreakTheExchange_data()
{
    QTest::addColumn<ScriptedReply>("reply");
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<QByteArray>("announcedLength");
    QTest::addColumn<QByteArray>("body");

    const QByteArray big = patternedBytes(200 * 1024, 7);
    const auto cut = ScriptedReply::Fault::DropMidBody;
    QTest::newRow("dropped before the answer")
        << ScriptedReply::dropped() << QVariant() << QByteArray() << QByteArray();
    // The delay only moves the moment of the drop; the client must see the same result as in the
    // row above.
    QTest::newRow("dropped before the answer, late")
        << ScriptedReply::dropped().withDelay(200) << QVariant() << QByteArray() << QByteArray();
    QTest::newRow("dropped in the middle of the body")
        << ScriptedReply::text(200, "0123456789abcdef").withFault(cut) << QVariant(200) << QByteArray("16")
        << QByteArray("01234567");
    // The full body {"detail":"boom"} has 17 bytes. Half of that, rounded down, is 8, which leaves
    // {"detail without its closing quote.
    QTest::newRow("dropped in the middle of an error body")
        << ScriptedReply::json(500, QJsonObject{{"detail", "boom"}}).withFault(cut) << QVariant(500)
        << QByteArray("17") << QByteArray(R"({"detail)");
    // 204,800 bytes are announced and 102,400 delivered. That is more than one IP packet can hold,
    // so the half arrives in several pieces and none of them may be lost when the connection
    // closes.
    QTest::newRow("dropped in the middle of a large body")
        << ScriptedReply::text(200, big, "application/octet-stream").withFault(cut) << QVariant(200)
        << QByteArray::number(big.size()) << big.left(big.size() / 2);
}

void TestScriptedGateway::faultsBreakTheExchange()
{
    QFETCH(ScriptedReply, reply);
    QFETCH(QVariant, status);
    QFETCH(QByteArray, announcedLength);
    QFETCH(QByteArray, body);

    m_gateway->on("GET", "/api/fragile", reply);
    const Answer answer = finish(send("GET", "/api/fragile"));

    QCOMPARE(answer.status, status);
    QCOMPARE(answer.header("Content-Length"), announcedLength);
    // Comparing the sizes first gives a readable failure with two numbers before the contents are
    // checked.
    QCOMPARE(answer.body.size(), body.size());
    QVERIFY(answer.body == body);

    // The client must be able to tell the exchange broke (and did not time out). Qt 6.4's
    // QNetworkAccessManager does not always say so for a body cut short: now and then it finishes
    // such a reply with NoError. A body shorter than its announced length is then the only sign,
    // and it is the check a client has to make.
    const bool shortBody = answer.status.isValid() && answer.body.size() < announcedLength.toLongLong();
    // In the rows dropped before the answer the status is invalid, so shortBody is false and an
    // error is required. In the 16-byte row 8 < 16 holds, so NoError is accepted.
    QVERIFY(answer.error != QNetworkReply::NoError || shortBody);
    // This error would come from the abort in finish() after its timeout, meaning the client never
    // noticed the closed connection.
    QVERIFY(answer.error != QNetworkReply::OperationCanceledError);
}

void TestScriptedGateway::neverAnswerStaysSilentUntilTheGatewayGoes()
{
    // The 200 is never written, because the fault keeps the connection silent.
    m_gateway->on("GET", "/api/hang", ScriptedReply::empty(200).withFault(ScriptedReply::Fault::NeverAnswer));
    QNetworkReply *reply = send("GET", "/api/hang");
    // Waits until the request has reached the gateway, so the silence measured next is the
    // gateway's and not a request still on its way.
    QTRY_COMPARE(m_gateway->requests().size(), 1);
    QTest::qWait(300);
    QVERIFY(!reply->isFinished());

    // Destroying the gateway closes the held connection. The client manager is still alive, so the
    // reply can notice this and finish with an error.
    m_gateway.reset();
    const Answer answer = finish(reply);
    QVERIFY(answer.error != QNetworkReply::NoError);
    QVERIFY(answer.error != QNetworkReply::OperationCanceledError);
    QVERIFY(!answer.status.isValid());
}

void TestScriptedGateway::clientGivingUpBeforeADelayedAnswerIsHarmless()
{
    m_gateway->on("GET", "/api/slow", ScriptedReply::text(200, "late").withDelay(300));
    m_gateway->on("GET", "/api/fast", ScriptedReply::text(200, "fast"));

    QNetworkReply *reply = send("GET", "/api/slow");
    QTRY_COMPARE(m_gateway->requests().size(), 1);
    // Emits finished() immediately, so finish() below returns the cancelled state without waiting.
    reply->abort();
    QCOMPARE(finish(reply).error, QNetworkReply::OperationCanceledError);
    QTest::qWait(400); // the delayed answer comes due for a connection that is gone

    // The 400 ms wait outlasts the 300 ms delay, so the stale answer has come due by now. A normal
    // exchange afterwards shows that the gateway still works.
    QCOMPARE(finish(send("GET", "/api/fast")).body, QByteArray("fast"));
}

void TestScriptedGateway::multipartPartsAreByteExact()
{
    m_gateway->on("POST", "/api/upload", ScriptedReply::json(201, QJsonObject{}));

    // Holds a line that begins like a delimiter and ends with a line break of its own. The parser
    // may strip only the line break that belongs to the real delimiter.
    const QByteArray prompt = "一只猫\r\n--not a boundary\r\n";
    QByteArray image;
    // Puts every byte value into the file once, including zero, CR and LF, so any text conversion
    // on the way would show.
    for (int i = 0; i < 256; ++i)
        image += char(i);
    // Looks like the start of a boundary made by Qt, but the random rest is missing, so it must be
    // kept as data.
    image += "\r\n--boundary_.oOo._\r\n\r\n";
    // Another 300 KiB make the upload too large to arrive in one piece, so the gateway has to
    // assemble it.
    image += patternedBytes(300 * 1024, 11);

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart promptPart;
    promptPart.setRawHeader("Content-Disposition", R"(form-data; name="prompt")");
    promptPart.setBody(prompt);
    QHttpPart imagePart;
    imagePart.setRawHeader("Content-Disposition", R"(form-data; name="image"; filename="猫 1.png")");
    imagePart.setRawHeader("Content-Type", "image/png");
    imagePart.setBody(image);
    // Gets no body, so an empty file must still be recorded as a part. Its name uses the extended
    // filename* form, where %E9%81%AE is the UTF-8 encoding of 遮.
    QHttpPart maskPart;
    maskPart.setRawHeader("Content-Disposition", "form-data; name=\"mask\"; filename*=UTF-8''%E9%81%AE.png");
    maskPart.setRawHeader("Content-Type", "application/octet-stream");
    multiPart->append(promptPart);
    multiPart->append(imagePart);
    multiPart->append(maskPart);

    QNetworkReply *reply = m_nam->post(QNetworkRequest(QUrl(m_gateway->origin() + "/api/upload")), multiPart);
    // The manager reads the parts while it sends, so they must live as long as the reply; as its
    // child they are deleted with it in finish().
    multiPart->setParent(reply);
    QCOMPARE(finish(reply).status.toInt(), 201);

    QCOMPARE(m_gateway->requests().size(), 1);
    // Copied by value because requests() returns a temporary list. The part pointers taken below
    // point into this copy and are valid only while it lives.
    const RecordedRequest upload = m_gateway->requests().constFirst();
    QVERIFY(upload.header("Content-Type").startsWith("multipart/form-data"));
    QCOMPARE(upload.parts.size(), 3);

    const RecordedRequest::Part *text = upload.part("prompt");
    QVERIFY(text);
    QCOMPARE(text->data, prompt);
    // A plain field has neither a file name nor a content type, and both must stay empty instead
    // of getting a default.
    QVERIFY(text->fileName.isEmpty());
    QVERIFY(text->contentType.isEmpty());

    const RecordedRequest::Part *file = upload.part("image");
    QVERIFY(file);
    QCOMPARE(file->fileName, QStringLiteral("猫 1.png"));
    QCOMPARE(file->contentType, QByteArray("image/png"));
    QCOMPARE(file->data.size(), image.size());
    QVERIFY(file->data == image);

    const RecordedRequest::Part *mask = upload.part("mask");
    QVERIFY(mask);
    QCOMPARE(mask->fileName, QStringLiteral("遮.png"));
    QVERIFY(mask->data.isEmpty());
}

// A second gateway on its own port is the target, so its log shows whether the client really
// followed the redirect.
void TestScriptedGateway::redirectCarriesLocation()
{
    ScriptedGateway other;
    QVERIFY(other.listen());
    other.on("GET", "/landing", ScriptedReply::text(200, "arrived"));
    const QByteArray location = other.origin().toUtf8() + "/landing";
    m_gateway->on("GET", "/old", ScriptedReply::redirect(302, location));

    QNetworkRequest manual(QUrl(m_gateway->origin() + "/old"));
    manual.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const Answer held = finish(m_nam->get(manual));
    QCOMPARE(held.status.toInt(), 302);
    QCOMPARE(held.header("Location"), location);
    // With the manual policy the client hands the 302 to the caller, so the target must not have
    // been contacted yet.
    QVERIFY(other.requests().isEmpty());

    QNetworkRequest followed(QUrl(m_gateway->origin() + "/old"));
    // This policy follows redirects that do not go from https to http; http to http, as here, is
    // allowed.
    followed.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                          QNetworkRequest::NoLessSafeRedirectPolicy);
    const Answer arrived = finish(m_nam->get(followed));
    QCOMPARE(arrived.body, QByteArray("arrived"));
    QCOMPARE(other.requests("GET", "/landing").size(), 1);
}

void TestScriptedGateway::pathsAreRecordedDecodedAndAsSent_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("rawPath");
    QTest::addColumn<QString>("queryKey");
    QTest::addColumn<QString>("queryValue");

    // The decoded path can no longer tell the slash inside the id a/b from a separator; only
    // rawPath keeps that difference.
    QTest::newRow("slash inside an id")
        << QByteArray("/api/images/a%2Fb/variants") << "/api/images/a/b/variants"
        << QByteArray("/api/images/a%2Fb/variants") << QString() << QString();
    QTest::newRow("chinese and space") << QByteArray("/api/tags/%E7%8C%AB%20cat") << "/api/tags/猫 cat"
                                       << QByteArray("/api/tags/%E7%8C%AB%20cat") << QString() << QString();
    // %25 must be decoded exactly once, to a single percent sign.
    QTest::newRow("percent sign") << QByteArray("/api/ids/100%25") << "/api/ids/100%"
                                  << QByteArray("/api/ids/100%25") << QString() << QString();
    // The value a%2Bb%26c%3Dd decodes to a+b&c=d. The query has to be split before decoding, or
    // the inner & would end the value early. Neither form of the path includes the query.
    QTest::newRow("query with encoded delimiters") << QByteArray("/api/search?q=a%2Bb%26c%3Dd&page=2")
                                                   << "/api/search" << QByteArray("/api/search") << "q"
                                                   << "a+b&c=d";
}

void TestScriptedGateway::pathsAreRecordedDecodedAndAsSent()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, path);
    QFETCH(QByteArray, rawPath);
    QFETCH(QString, queryKey);
    QFETCH(QString, queryValue);

    // One prefix route answers all the rows, so only the recording differs between them.
    m_gateway->on("GET", "/api/*", ScriptedReply::empty(204));
    QCOMPARE(finish(send("GET", sent)).status.toInt(), 204);

    QCOMPARE(m_gateway->requests().size(), 1);
    const RecordedRequest request = m_gateway->requests().constFirst();
    QCOMPARE(request.path, path);
    QCOMPARE(request.rawPath, rawPath);
    // Rows without a query leave the key empty. FullyDecoded is needed because the default form
    // may keep delimiters such as %26 encoded.
    if (!queryKey.isEmpty())
        QCOMPARE(request.query.queryItemValue(queryKey, QUrl::FullyDecoded), queryValue);
    // The log must find the same request by its decoded path and, in the next line, by its path as
    // sent. Without escapes, as in the query row, the two are the same text.
    QCOMPARE(m_gateway->requests("GET", path).size(), 1);
    QCOMPARE(m_gateway->requests("GET", QString::fromUtf8(rawPath)).size(), 1);
}

void TestScriptedGateway::jsonBodiesAreRecorded_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QJsonValue>("json");

    QTest::newRow("object") << QByteArray(R"({"prompt":"猫","n":2})")
                            << QJsonValue(QJsonObject{{"prompt", "猫"}, {"n", 2}});
    QTest::newRow("array") << QByteArray(R"([1,"a"])") << QJsonValue(QJsonArray{1, "a"});
    QTest::newRow("number") << QByteArray("42") << QJsonValue(42);
    QTest::newRow("string") << QByteArray(R"("hi")") << QJsonValue("hi");
    // The text null is valid JSON and must give Null, which differs from the Undefined of a body
    // that is not JSON.
    QTest::newRow("null") << QByteArray("null") << QJsonValue(QJsonValue::Null);
    QTest::newRow("plain text") << QByteArray("hello") << QJsonValue(QJsonValue::Undefined);
    // Guards against parsing a scalar by wrapping the body in brackets, which would turn 1,2 into
    // a valid array of two elements.
    QTest::newRow("two values") << QByteArray("1,2") << QJsonValue(QJsonValue::Undefined);
    QTest::newRow("empty") << QByteArray() << QJsonValue(QJsonValue::Undefined);
}

void TestScriptedGateway::jsonBodiesAreRecorded()
{
    QFETCH(QByteArray, body);
    QFETCH(QJsonValue, json);

    // The handler answers with the size of the log it sees: the request must already be in it.
    ScriptedGateway *gateway = m_gateway.get();
    // Captures a plain pointer because a std::function must be copyable and the unique_ptr is not.
    // The pointer stays valid as the gateway outlives the exchange.
    m_gateway->on("POST", "/api/echo", [gateway](const RecordedRequest &) {
        return ScriptedReply::text(200, QByteArray::number(gateway->requests().size()));
    });
    QSignalSpy received(m_gateway.get(), &ScriptedGateway::requestReceived);

    const Answer answer =
        finish(send("POST", "/api/echo", body,
                    {{"Content-Type", "application/json"}, {"X-Image-Request-Id", "req-123"}}));
    // The answer 1 proves that the request was already in the log when the handler ran.
    QCOMPARE(answer.body, QByteArray("1"));
    QCOMPARE(received.size(), 1);

    const RecordedRequest request = m_gateway->requests().constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.body, body);
    QCOMPARE(request.json, json);
    // Both lookups use a different case from the header as it was sent.
    QCOMPARE(request.header("x-image-request-id"), QByteArray("req-123"));
    QCOMPARE(request.header("CONTENT-TYPE"), QByteArray("application/json"));
    QCOMPARE(received.constFirst().constFirst().value<RecordedRequest>().body, body);
}

// Creates only a QCoreApplication, which supplies the event loop for the network code, so no
// display is needed.
QTEST_GUILESS_MAIN(TestScriptedGateway)
#include "tst_scripted_gateway.moc"
