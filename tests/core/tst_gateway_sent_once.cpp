// A state-changing request reaches the gateway at most once, whatever its connection does.

#include "api_error.h"
#include "blocking_wait.h"
#include "gateway_http.h"
#include "scripted_gateway.h"
#include "test_printers.h"

#include <QJsonObject>
#include <QTest>

Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)

using namespace kavrel;
using namespace kavrel::test;

namespace {

const QString kConnectionMessage = QStringLiteral("暂时连接不上网关，请检查网络后重试。");

struct Outcome
{
    std::optional<HttpResponse> response;
    std::optional<HttpFailure> failure;
};

Outcome run(QCoro::Task<HttpResponse> task)
{
    try {
        return {blockingWait(std::move(task)), std::nullopt};
    } catch (const HttpFailure &failure) {
        return {std::nullopt, failure};
    }
}

ScriptedReply ok()
{
    return ScriptedReply::json(200, QJsonObject{{"ok", true}});
}

} // namespace

class GatewaySentOnceTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedGateway> m_gateway;
    std::unique_ptr<GatewayHttp> m_http;

    void addMethods(const char *situation)
    {
        for (const char *method : {"POST", "PUT", "PATCH", "DELETE"})
            QTest::addRow("%s %s", method, situation) << QByteArray(method);
    }

private Q_SLOTS:
    void init()
    {
        m_gateway = std::make_unique<ScriptedGateway>();
        QVERIFY(m_gateway->listen());
        m_http = std::make_unique<GatewayHttp>();
        m_http->setBaseUrl(m_gateway->origin());
    }

    void cleanup()
    {
        m_http.reset();
        m_gateway.reset();
    }

    void droppedAfterTheBody_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("laterCopyAnswered");
        for (const char *method : {"POST", "PUT", "PATCH", "DELETE"}) {
            QTest::addRow("%s always dropped", method) << QByteArray(method) << false;
            QTest::addRow("%s first copy dropped", method) << QByteArray(method) << true;
        }
    }

    // The gateway reads the whole request and closes without answering. Sending it again would
    // run the action twice (and, where a second copy is answered, report a success the user
    // never asked twice for); it fails once as a broken connection.
    void droppedAfterTheBody()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, laterCopyAnswered);
        m_gateway->onSequence(method, "/api/action",
                              {ScriptedReply::dropped(), laterCopyAnswered ? ok() : ScriptedReply::dropped()});

        const Outcome outcome = run(m_http->send(method, "/api/action", QByteArray(R"({"x":1})")));
        QVERIFY(!outcome.response);
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind, HttpFailureKind::ConnectionError);
        QCOMPARE(friendlyError(*outcome.failure), kConnectionMessage);
        QCOMPARE(m_gateway->requests(method, "/api/action").size(), 1);
        QCOMPARE(m_gateway->requests(method, "/api/action").constFirst().body, QByteArray(R"({"x":1})"));
    }

    void idleConnectionClosedByTheGateway_data()
    {
        QTest::addColumn<QByteArray>("method");
        addMethods("after a kept-alive GET");
    }

    // The gateway keeps the connection of an earlier answer open, then closes it for idleness
    // just as the next request is written to it. A state-changing request never goes out on such
    // a connection, so it neither fails nor arrives twice.
    void idleConnectionClosedByTheGateway()
    {
        QFETCH(QByteArray, method);
        m_gateway->on("GET", "/api/first", ok().withKeepAlive(true));
        m_gateway->on(method, "/api/action", ok().withKeepAlive(true));

        QVERIFY(run(m_http->send("GET", "/api/first", std::nullopt)).response);
        for (int i = 0; i < 2; ++i) {
            const Outcome outcome = run(m_http->send(method, "/api/action", QByteArray("{}")));
            QVERIFY2(outcome.response, outcome.failure ? qPrintable(outcome.failure->description) : "");
        }
        QCOMPARE(m_gateway->requests(method, "/api/action").size(), 2);
    }

    // A safe request and an image request with an id may be sent again: a dropped first copy
    // still ends in the answer, and the gateway runs an id once.
    void resendableRequests_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("requestId");
        QTest::newRow("GET") << QByteArray("GET") << QByteArray();
        QTest::newRow("image request with an id") << QByteArray("POST") << QByteArray("req-1");
    }

    void resendableRequests()
    {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, requestId);
        QSet<QByteArray> executed;
        int arrivals = 0;
        m_gateway->on(method, "/api/images/generate", [&](const RecordedRequest &request) {
            if (++arrivals == 1)
                return ScriptedReply::dropped();
            executed.insert(request.header("X-Image-Request-Id"));
            return ok();
        });

        HttpRequestOptions options;
        if (!requestId.isEmpty())
            options.headers.append({"X-Image-Request-Id", requestId});
        const std::optional<QByteArray> body =
            method == "GET" ? std::nullopt : std::optional<QByteArray>(QByteArray("{}"));
        const Outcome outcome = run(m_http->send(method, "/api/images/generate", body, options));
        QVERIFY(outcome.response);
        QCOMPARE(arrivals, 2);
        QCOMPARE(executed, QSet<QByteArray>{requestId});
    }

    // A multipart request without an id goes out once as well, with its parts intact.
    void multipartSentOnce()
    {
        m_gateway->onSequence("POST", "/api/images/edit", {ScriptedReply::dropped(), ok()});
        const MultipartBuilder parts = [] {
            MultipartForm form;
            form.addField("prompt", "改成水彩");
            form.addFile("image", "猫 \"1\".png", "image/png", QByteArray("\x89PNG\r\n\x1a\n-data", 13));
            return form;
        };
        const Outcome outcome = run(m_http->sendMultipart("POST", "/api/images/edit", parts));
        QVERIFY(outcome.failure);
        QCOMPARE(outcome.failure->kind, HttpFailureKind::ConnectionError);
        const auto arrived = m_gateway->requests("POST", "/api/images/edit");
        QCOMPARE(arrived.size(), 1);
        QCOMPARE(arrived.constFirst().parts.size(), 2);
        QCOMPARE(arrived.constFirst().part("prompt")->data, QString("改成水彩").toUtf8());
        QCOMPARE(arrived.constFirst().part("image")->fileName, QString("猫 \"1\".png"));
        QCOMPARE(arrived.constFirst().part("image")->contentType, QByteArray("image/png"));
        QCOMPARE(arrived.constFirst().part("image")->data, QByteArray("\x89PNG\r\n\x1a\n-data", 13));
    }
};

QTEST_GUILESS_MAIN(GatewaySentOnceTest)
#include "tst_gateway_sent_once.moc"
