/*
 * Drives the image-history, share-link and gallery calls of the gateway client against a scripted
 * gateway, and checks both directions: the request as it arrived and the object or failure message
 * the caller gets back. A test first scripts the reply for a method and path, then runs the
 * client's coroutine to its end with blockingWait or failureOf, and last reads what the gateway
 * recorded. Client and gateway live together in m_session, which is rebuilt around each test row,
 * so replies and recorded requests do not carry over.
 */
#include "blocking_wait.h"
#include "gateway_client.h"
#include "scripted_client.h"
#include "task_helpers.h"
#include "test_printers.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

// Makes the reply type usable as a table column, which deleteNormalisesTheAnswer needs. The macro
// specialises a Qt template, so it stands outside the namespaces and spells the type in full.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)

using namespace kavrel;
using namespace kavrel::test;

class GatewayHistoryTest final : public QObject
{
    Q_OBJECT

private:
    // Null until init() has run, so the _data slots, which Qt Test calls before it, must not touch
    // this.
    std::unique_ptr<ScriptedClient> m_session;

    // Runs one operation by name; "id" stands for the record or post id it is given.
    QCoro::Task<QJsonObject> call(const QString &operation, const QString &id)
    {
        if (operation == "retry")
            return m_session->client->retryHistoryGenerate(id);
        // The blanks around the url are deliberate: the "share" row expects the body to hold
        // "/files/a.png" without them.
        if (operation == "share")
            return m_session->client->createImageShareLink(id, " /files/a.png ");
        if (operation == "delete")
            return m_session->client->deleteHistoryItem(id);
        if (operation == "publish")
            return m_session->client->publishGalleryPost(id);
        if (operation == "unpublishByHistory")
            return m_session->client->unpublishGalleryPostByHistory(id);
        // Serves "unpublish" and also a name that matches nothing above, so a misspelt row ends up
        // here instead of being reported as unknown.
        return m_session->client->unpublishGalleryPost(id);
    }

private Q_SLOTS:
    // Qt Test calls this before each data row. If the QVERIFY fails, the row's test body is
    // skipped, so the tests can use m_session without checking it.
    void init()
    {
        m_session = std::make_unique<ScriptedClient>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    void historyQuery_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("query");
        QTest::newRow("plain page") << "" << "" << "" << "page=2&page_size=20";
        // Three blanks trim down to nothing, and then none of the three search keys is sent, not
        // even with an empty value.
        QTest::newRow("blank search left out") << "   " << "" << "" << "page=2&page_size=20";
        // The inner blanks stay as %20 while the outer ones go. The "&" has to become %26, since a
        // bare one would end the value and start another query item.
        QTest::newRow("search under three keys, trimmed, percent-encoded, then filters")
            << " 红猫 & co " << "edit" << "failed"
            << "page=2&page_size=20&keyword=%E7%BA%A2%E7%8C%AB%20%26%20co&q=%E7%BA%A2%E7%8C%AB%20%26%20co"
               "&query=%E7%BA%A2%E7%8C%AB%20%26%20co&action=edit&status=failed";
        QTest::newRow("status without action") << "" << "" << "success" << "page=2&page_size=20&status=success";
    }
    void historyQuery()
    {
        QFETCH(QString, search);
        QFETCH(QString, action);
        QFETCH(QString, status);
        QFETCH(QString, query);
        QByteArray target;
        // The handler runs while blockingWait below is driving the call, so capturing the local by
        // reference is sound: target outlives the request.
        m_session->gateway.on("GET", "/api/images/history", [&target](const RecordedRequest &request) {
            target = request.rawPath + '?' + request.query.query(QUrl::FullyEncoded).toUtf8();
            return ScriptedReply::json(200, QJsonObject{{"items", QJsonArray{}}});
        });
        // An empty table cell stands for an argument that is not given. No row therefore covers an
        // action or status that is present but empty.
        const auto optional = [](const QString &text) { return text.isEmpty() ? std::nullopt : std::optional(text); };
        blockingWait(m_session->client->getHistory(2, optional(action), search, 20, optional(status)));
        // Comparing the whole string pins the order of the query items as well as their values.
        QCOMPARE(QString::fromUtf8(target), "/api/images/history?" + query);
    }

    // History needs an object at the top level. A 200 with a bare list is a failure here, whereas
    // deleteHistoryItem wraps such a list.
    void historyFailsOnAListBody()
    {
        m_session->gateway.on("GET", "/api/images/history", ScriptedReply::json(200, QJsonArray{}));
        const auto failure =
            failureOf(m_session->client->getHistory(1, std::nullopt, QString(), 10, std::nullopt));
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("读取历史失败。"));
    }

    // An empty body cell means that the row makes no claim about the body; recordOperations then
    // skips that comparison.
    void recordOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("rawPath");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fallback");
        // The id "a/b" shows that an id never adds path segments.
        QTest::newRow("retry") << "retry" << QByteArray("POST") << "/api/images/history/a%2Fb/retry" << QByteArray()
                               << "重试生成失败。";
        // Here the id travels in the JSON body and not in the path, so its slash stays as it is
        // and the path is fixed.
        QTest::newRow("share") << "share" << QByteArray("POST") << "/api/images/share-links"
                               << QByteArray(R"({"history_id":"a/b","url":"/files/a.png"})") << "创建分享链接失败。";
        QTest::newRow("delete") << "delete" << QByteArray("DELETE") << "/api/images/history/a%2Fb" << QByteArray()
                                << "删除图片记录失败。";
        QTest::newRow("publish") << "publish" << QByteArray("POST") << "/api/gallery/posts/history/a%2Fb"
                                 << QByteArray() << "发布到画廊失败。";
        QTest::newRow("withdraw by history id") << "unpublishByHistory" << QByteArray("DELETE")
                                                << "/api/gallery/posts/history/a%2Fb" << QByteArray() << "取消发布失败。";
        QTest::newRow("withdraw by post id") << "unpublish" << QByteArray("DELETE") << "/api/gallery/posts/a%2Fb"
                                             << QByteArray() << "取消发布失败。";
    }
    void recordOperations()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, rawPath);
        QFETCH(QByteArray, body);
        QFETCH(QString, fallback);

        m_session->gateway.on(method, rawPath, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
        // The parentheses around the expected object are needed: braces do not shield the comma in
        // {"ok", true} from the QCOMPARE macro, which would see one argument too many.
        QCOMPARE(blockingWait(call(operation, "a/b")), (QJsonObject{{"ok", true}}));
        const QList<RecordedRequest> sent = m_session->gateway.requests();
        // Counted before the failing call below sends a second request to the same gateway.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromUtf8(sent.first().rawPath), rawPath);
        if (!body.isEmpty())
            QCOMPARE(sent.first().body, body);

        // A failure without a message of its own shows the operation's fallback.
        m_session->gateway.on(method, rawPath, ScriptedReply::empty(400));
        // The 400 scripted just above takes the place of the earlier 200 for this route, so the
        // same call now fails.
        const auto failure = failureOf(call(operation, "a/b"));
        QVERIFY(failure);
        QCOMPARE(failure->message, fallback);
    }

    void shareLeavesBlankFieldsOut()
    {
        m_session->gateway.on("POST", "/api/images/share-links", ScriptedReply::json(200, QJsonObject{}));
        blockingWait(m_session->client->createImageShareLink("  ", " https:"
                                                                   "//x/y.png "));
        // The exact match shows that a blank history id drops its key altogether; it is not sent
        // as an empty string.
        QCOMPARE(m_session->gateway.requests().first().body, QByteArray("{\"url\":\"https://x/y.png\"}"));
    }

    // Deleting accepts whatever a 2xx answer holds: no body or plain text gives an empty object,
    // and a list such as [1] comes back as {"items":[1]}.
    void deleteNormalisesTheAnswer_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QJsonObject>("result");
        QTest::newRow("empty 204") << ScriptedReply::empty(204) << QJsonObject();
        QTest::newRow("list") << ScriptedReply::json(200, QJsonArray{1}) << QJsonObject{{"items", QJsonArray{1}}};
        QTest::newRow("text") << ScriptedReply::text(200, "deleted") << QJsonObject();
    }
    void deleteNormalisesTheAnswer()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QJsonObject, result);
        m_session->gateway.on("DELETE", "/api/images/history/9", reply);
        QCOMPARE(blockingWait(m_session->client->deleteHistoryItem("9")), result);
    }

    // The counterpart to deleteNormalisesTheAnswer: publishing does not wrap a list, so a 200
    // status alone does not make it succeed.
    void objectAnswersAreRequired()
    {
        m_session->gateway.on("POST", "/api/gallery/posts/history/9", ScriptedReply::json(200, QJsonArray{}));
        const auto failure = failureOf(m_session->client->publishGalleryPost("9"));
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("发布到画廊失败。"));
    }
};

// The client and gateway need an event loop but no windows, so this main creates a
// QCoreApplication.
QTEST_GUILESS_MAIN(GatewayHistoryTest)
#include "tst_gateway_history.moc"
