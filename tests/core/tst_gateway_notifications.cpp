// The notification endpoints of the gateway client: the list queries, answers of every shape, the
// id of a notification as one encoded path segment, and the fallback messages.

#include "blocking_wait.h"
#include "gateway_client.h"
#include "scripted_client.h"
#include "task_helpers.h"
#include "test_printers.h"

#include <QJsonArray>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;

// Two list calls share one endpoint, so the tests of answers and fallbacks run both against the
// same scripted reply.
class GatewayNotificationsTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScriptedClient> m_session;

private Q_SLOTS:
    // Runs before each data row, which is why markReadEncodesTheId can expect exactly one recorded
    // request.
    void init()
    {
        m_session = std::make_unique<ScriptedClient>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    void listQueries_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("readState");
        QTest::addColumn<QString>("query");
        // An empty category cell selects getMyNotifications, to which the test passes the limit
        // 80. The rows with a category expect 50, a limit the client supplies itself.
        QTest::newRow("every category") << "" << "unread" << "limit=80&read_state=unread";
        // An empty read state leaves the key out; "read_state=" is not sent.
        QTest::newRow("no read state") << "" << "" << "limit=80";
        QTest::newRow("one category") << "comment" << "all" << "limit=50&category=comment&read_state=all";
        // Unencoded, "a&b=c" would reach the gateway as the category "a" plus a separate item b=c.
        QTest::newRow("category encoded") << "a&b=c" << "read" << "limit=50&category=a%26b%3Dc&read_state=read";
    }
    void listQueries()
    {
        QFETCH(QString, category);
        QFETCH(QString, readState);
        QFETCH(QString, query);
        QString sent;
        m_session->gateway.on("GET", "/api/me/notifications", [&sent](const RecordedRequest &request) {
            // Fully encoded, so that the comparison sees the escapes; a decoded form would hide
            // whether "&" and "=" had been escaped.
            sent = request.query.query(QUrl::FullyEncoded);
            return ScriptedReply::json(200, QJsonObject{{"items", QJsonArray{}}});
        });
        if (category.isEmpty())
            blockingWait(m_session->client->getMyNotifications(80, readState));
        else
            blockingWait(m_session->client->getMyNotificationsByCategory(category, readState));
        QCOMPARE(sent, query);
    }

    void answersAreMapped_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QJsonObject>("answer");
        const QJsonArray items{QJsonObject{{"id", 1}}};
        // The extra unread_count shows that an object is passed on whole and not reduced to its
        // items.
        QTest::newRow("object as it is") << QJsonValue(QJsonObject{{"items", items}, {"unread_count", 1}})
                                         << QJsonObject{{"items", items}, {"unread_count", 1}};
        // The list is put under "items" and nothing else is added, so callers cannot count on
        // unread_count being there.
        QTest::newRow("bare array as items") << QJsonValue(items) << QJsonObject{{"items", items}};
        // A JSON string with status 200 gives an empty object. That is not a failure, unlike the
        // 400 in fallbacks().
        QTest::newRow("anything else as nothing") << QJsonValue("ok") << QJsonObject{};
    }
    void answersAreMapped()
    {
        QFETCH(QJsonValue, body);
        QFETCH(QJsonObject, answer);
        // One scripted reply answers both calls below.
        m_session->gateway.on("GET", "/api/me/notifications", ScriptedReply::json(200, body));
        QCOMPARE(blockingWait(m_session->client->getMyNotifications()), answer);
        QCOMPARE(blockingWait(m_session->client->getMyNotificationsByCategory("like", "all")), answer);
    }

    void markReadEncodesTheId_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("rawPath");
        QTest::newRow("plain") << "n7" << "/api/me/notifications/n7/read";
        QTest::newRow("slash") << "a/b" << "/api/me/notifications/a%2Fb/read";
        // A bare "?" would start the query and a bare "#" the fragment, and "/read" would drop out
        // of the path.
        QTest::newRow("query and fragment") << "x?y#z" << "/api/me/notifications/x%3Fy%23z/read";
        // Escaped twice: "." becomes %2E, and its percent sign then becomes %25, giving %252E. A
        // single %2E%2E still counts as a parent segment when a URL is normalised, which would
        // turn the path into /api/me/read.
        QTest::newRow("parent segment") << ".." << "/api/me/notifications/%252E%252E/read";
        // The trailing "/read" keeps this path apart from the one of markAllNotificationsRead,
        // which ends in "/read-all".
        QTest::newRow("read-all is an id like any") << "read-all" << "/api/me/notifications/read-all/read";
    }
    void markReadEncodesTheId()
    {
        QFETCH(QString, id);
        QFETCH(QString, rawPath);
        // The wildcard lets a wrongly encoded id arrive too, so the path comparison below reports
        // it with both values.
        m_session->gateway.on("POST", "/api/me/notifications/*", ScriptedReply::json(200, QJsonObject{{"ok", true}}));
        blockingWait(m_session->client->markNotificationRead(id));
        const QList<RecordedRequest> sent = m_session->gateway.requests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromUtf8(sent.first().rawPath), rawPath);
        QVERIFY(sent.first().body.isEmpty());
    }

    void fallbacks()
    {
        m_session->gateway.on("GET", "/api/me/notifications", ScriptedReply::empty(400));
        // The pattern also covers "/read-all", so this reply serves the single and the collective
        // call.
        m_session->gateway.on("POST", "/api/me/notifications/*", ScriptedReply::empty(400));
        QCOMPARE(failureOf(m_session->client->getMyNotifications())->message, QString("读取通知失败。"));
        QCOMPARE(failureOf(m_session->client->getMyNotificationsByCategory("like", "all"))->message,
                 QString("读取通知失败。"));
        QCOMPARE(failureOf(m_session->client->markNotificationRead("1"))->message, QString("标记通知失败。"));
        QCOMPARE(failureOf(m_session->client->markAllNotificationsRead())->message, QString("标记通知失败。"));
        // The calls run one after another, so the last recorded request belongs to
        // markAllNotificationsRead.
        const RecordedRequest all = m_session->gateway.requests().last();
        QCOMPARE(QString::fromUtf8(all.rawPath), QString("/api/me/notifications/read-all"));
        QVERIFY(all.body.isEmpty());
    }
};

QTEST_GUILESS_MAIN(GatewayNotificationsTest)
#include "tst_gateway_notifications.moc"
