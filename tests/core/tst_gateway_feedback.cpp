// The feedback operations of the gateway client against the scripted gateway: the query's order
// and what it leaves out, the body's order, ids that must stay one path segment, the answer shapes
// and the fallback messages.

#include "blocking_wait.h"
#include "gateway_client.h"
#include "scripted_client.h"
#include "task_helpers.h"

#include <QJsonArray>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;

// Each test scripts a reply, runs one client call to its end and then compares the raw request or
// the returned object. Requests are compared in encoded form, because decoding would hide the
// order and escaping under test.
class GatewayFeedbackTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedClient> m_session;

private Q_SLOTS:
    void init()
    {
        // A new session per data row also starts a new request record, so last() can't pick up a
        // request of an earlier row.
        m_session = std::make_unique<ScriptedClient>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    void queryOrder_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("query");
        // The keyword is trimmed at its ends but keeps its inner space as %20. The plus becomes
        // %2B, since a server reading form encoding would take a bare plus for a space.
        QTest::newRow("everything") << " 画廊 a+b " << 2 << "resolved" << "wish"
                                    << "page=2&page_size=30&type=wish&status=resolved&keyword=%E7%94%BB%E5%BB%8A%20a%2Bb";
        // U+3000 is the full-width space; it counts as blank too, and the whole parameter
        // disappears instead of being sent empty.
        QTest::newRow("keyword of spaces is left out") << " \u3000 " << 1 << "" << "" << "page=1&page_size=30";
        QTest::newRow("status without type") << "" << 3 << "closed" << "" << "page=3&page_size=30&status=closed";
    }

    void queryOrder()
    {
        QFETCH(QString, keyword);
        QFETCH(int, page);
        QFETCH(QString, status);
        QFETCH(QString, type);
        QFETCH(QString, query);
        m_session->gateway.on("GET", "/api/me/feedback", ScriptedReply::json(200, QJsonObject{{"items", QJsonArray{}}}));
        blockingWait(m_session->client->getMyFeedback(keyword, page, status, type));
        QCOMPARE(m_session->gateway.requests("GET", "/api/me/feedback").last().query.query(QUrl::FullyEncoded), query);
    }

    void listAnswersAreNormalised()
    {
        // A bare array is accepted as an answer and comes back wrapped under "items", so callers
        // see one shape.
        m_session->gateway.on("GET", "/api/me/feedback", ScriptedReply::json(200, QJsonArray{QJsonObject{{"id", 1}}}));
        QCOMPARE(blockingWait(m_session->client->getMyFeedback({}, 1, {}, {})),
                 (QJsonObject{{"items", QJsonArray{QJsonObject{{"id", 1}}}}}));
    }

    void bodyInItsOrder_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QByteArray>("body");
        // Compared as bytes, because QJsonObject sorts its keys and a parsed comparison would
        // accept any order.
        QTest::newRow("with a category") << "feature"
                                         << QByteArray(R"({"type":"wish","category":"feature","title":"标题","content":"<b>x</b>"})");
        // An empty category drops the key instead of sending an empty string.
        QTest::newRow("without") << "" << QByteArray(R"({"type":"wish","title":"标题","content":"<b>x</b>"})");
    }

    void bodyInItsOrder()
    {
        QFETCH(QString, category);
        QFETCH(QByteArray, body);
        m_session->gateway.on("POST", "/api/me/feedback",
                              ScriptedReply::json(200, QJsonObject{{"item", QJsonObject{{"id", 9}}}}));
        // The arguments run category, content, title, type, which differs from the order in the
        // body; all four are strings, so a swap would compile.
        const QJsonObject answer = blockingWait(m_session->client->createMyFeedback(category, "<b>x</b>", "标题", "wish"));
        QCOMPARE(answer.value("item").toObject().value("id").toInt(), 9);
        QCOMPARE(m_session->gateway.requests("POST", "/api/me/feedback").last().body, body);
    }

    void idsStayOneSegment_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QByteArray>("rawPath");
        QTest::newRow("slash") << "a/b" << QByteArray("/api/me/feedback/a%2Fb");
        // Unescaped, the question mark would start a query and the hash a fragment, leaving just
        // "1" as the id.
        QTest::newRow("query and fragment") << "1?x=2#y" << QByteArray("/api/me/feedback/1%3Fx%3D2%23y");
        // Dots between encoded slashes are no segment of their own, so they can stay as they are.
        QTest::newRow("dots inside") << "a/../b" << QByteArray("/api/me/feedback/a%2F..%2Fb");
        // Alone, ".." would climb a segment even encoded: it goes out as a literal that no id matches.
        QTest::newRow("dot dot alone") << ".." << QByteArray("/api/me/feedback/%252E%252E");
    }

    void idsStayOneSegment()
    {
        QFETCH(QString, id);
        QFETCH(QByteArray, rawPath);
        // The wildcard accepts whatever path the id produces, so a wrong encoding shows up in the
        // rawPath comparison.
        m_session->gateway.on("GET", "/api/me/feedback/*", ScriptedReply::json(200, QJsonObject{{"item", QJsonObject{{"id", id}}}}));
        const QJsonObject answer = blockingWait(m_session->client->getMyFeedbackDetail(id));
        QCOMPARE(answer.value("item").toObject().value("id").toString(), id);
        const RecordedRequest request = m_session->gateway.requests().last();
        // The raw path is needed here: once decoded, "a%2Fb" and "a/b" look the same.
        QCOMPARE(request.rawPath, rawPath);
    }

    void failuresUseTheirFallbacks()
    {
        m_session->gateway.on("GET", "/api/me/feedback", ScriptedReply::json(400, QJsonObject{}));
        // Status 200 is not enough: a detail answer that is a list counts as a failure and gets
        // the fallback message.
        m_session->gateway.on("GET", "/api/me/feedback/1", ScriptedReply::json(200, QJsonArray{}));
        // For this server error the test requires some message but doesn't fix its wording.
        m_session->gateway.on("POST", "/api/me/feedback", ScriptedReply::text(502, ""));
        QCOMPARE(failureOf(m_session->client->getMyFeedback({}, 1, {}, {}))->message, QString("读取反馈列表失败。"));
        QCOMPARE(failureOf(m_session->client->getMyFeedbackDetail("1"))->message, QString("读取反馈详情失败。"));
        QVERIFY(!failureOf(m_session->client->createMyFeedback("", "内容", "标题", "feedback"))->message.isEmpty());
    }
};

QTEST_GUILESS_MAIN(GatewayFeedbackTest)
#include "tst_gateway_feedback.moc"
