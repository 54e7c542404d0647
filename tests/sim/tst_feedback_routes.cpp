// The local gateway's feedback routes over the wire: the demo's seeded submissions and their paging,
// filters, another user's submission, validation, and the administrators' side (403 for others,
// a reply or status change that notifies the submitting user, the reply given later on its own).

#include "gateway_sim.h"
#include "sim_browser.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kavrel::sim;
using kavrel::test::Answer;
using kavrel::test::Browser;

namespace {

// A body without an "items" array gives an empty array, so a failed request shows up as a wrong
// count in the caller rather than as an error here.
QJsonArray items(const Answer &answer)
{
    return answer.json().value("items").toArray();
}

} // namespace

// Each test talks over the wire to its own gateway, through one browser signed in as the
// submitting user and one as an administrator. The fixed totals rely on that isolation: one test
// adds a 35th submission while others expect exactly 34. Notifications are read straight from the
// gateway object, not through a route.
class FeedbackRoutesTest final : public QObject
{
    Q_OBJECT

private:
    // Declared before the browsers, so that default destruction, which runs in reverse order, also
    // drops them before the gateway they talk to.
    std::unique_ptr<GatewaySim> m_sim;
    std::unique_ptr<Browser> m_demo;
    std::unique_ptr<Browser> m_admin;

    // Takes the first record of the unfiltered list and turns its numeric id into text for
    // building paths. With an empty list the missing values fall through to 0, giving "0" instead
    // of a crash.
    QString firstDemoId()
    {
        return QString::number(items(m_demo->get("/api/me/feedback")).first().toObject().value("id").toInt());
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row. The gateway has to be
    // listening before the browsers are made, since signing in is already a request to its origin;
    // if a check fails here, the test itself is skipped.
    void init()
    {
        m_sim = std::make_unique<GatewaySim>();
        QVERIFY(m_sim->listen());
        m_demo = std::make_unique<Browser>(m_sim->origin());
        QVERIFY(m_demo->signIn("demo", "Kavrel-demo-1"));
        m_admin = std::make_unique<Browser>(m_sim->origin());
        QVERIFY(m_admin->signIn("admin", "Kavrel-admin-1"));
    }

    // Runs after each test, failed ones included, and releases the browsers before the gateway.
    void cleanup()
    {
        m_demo.reset();
        m_admin.reset();
        m_sim.reset();
    }

    void seededPagesCoverTheVocabulary()
    {
        // With 34 seeded submissions and 30 to a page there are two pages, the second holding the
        // remaining 4.
        const Answer first = m_demo->get("/api/me/feedback?page=1&page_size=30");
        QCOMPARE(first.status, 200);
        QCOMPARE(first.json().value("total").toInt(), 34);
        QCOMPARE(first.json().value("total_pages").toInt(), 2);
        QCOMPARE(items(first).size(), 30);
        const QJsonArray second = items(m_demo->get("/api/me/feedback?page=2&page_size=30"));
        QCOMPARE(second.size(), 4);

        QSet<QString> types, categories, statuses;
        int adminReplies = 0, replyOnly = 0;
        QString newest, previous;
        QJsonArray all = items(first);
        for (const QJsonValue &value : second)
            all.append(value);
        for (const QJsonValue &value : all) {
            const QJsonObject record = value.toObject();
            types << record.value("type").toString();
            categories << record.value("category").toString();
            statuses << record.value("status").toString();
            adminReplies += record.value("admin_reply").isString();
            // isNull() is false for an absent key, so a record counts here only if it carries
            // admin_reply as an explicit null and has its text in reply.
            replyOnly += record.value("admin_reply").isNull() && record.value("reply").isString();
            const QString created = record.value("created_at").toString();
            // Timestamps are compared as text, which orders them by time as long as they share one
            // sortable format. Equal times pass, and because both pages were joined first, the
            // order is also checked across the page boundary.
            QVERIFY2(previous.isEmpty() || created <= previous, "newest first");
            previous = created;
        }
        QCOMPARE(types.size(), 2);
        // A record without a category reads as an empty string, which the set holds as its eighth
        // entry.
        QCOMPARE(categories.size(), 8); // the seven keys and none
        QCOMPARE(statuses.size(), 5);
        QCOMPARE(adminReplies, 8);
        QCOMPARE(replyOnly, 1);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("total");
        // The keyword is percent-encoded here because filters() appends the query to the path
        // unchanged.
        QTest::newRow("keyword in the title or content") << "keyword=%E7%94%BB%E5%BB%8A" << 5;
        QTest::newRow("keyword in the content, any case") << "keyword=qq" << 3;
        QTest::newRow("type") << "type=wish" << 11;
        QTest::newRow("status and type") << "type=feedback&status=closed" << 4;
        QTest::newRow("nothing matches") << "keyword=zzz" << 0;
    }

    void filters()
    {
        QFETCH(QString, query);
        QFETCH(int, total);
        const Answer answer = m_demo->get("/api/me/feedback?" + query);
        QCOMPARE(answer.status, 200);
        QCOMPARE(answer.json().value("total").toInt(), total);
        // Holds for every row, including the one with no matches: a total of 0 still reports one
        // page, not zero.
        QCOMPARE(answer.json().value("total_pages").toInt(), 1);
    }

    void createValidatesAndAnswersTheRecord()
    {
        const Answer bad = m_demo->post("/api/me/feedback", {{"type", "bug"}, {"title", "a"}, {"content", "xy"}});
        QCOMPARE(bad.status, 422);
        // For invalid input detail is a list, here with three entries for the three fields sent;
        // the 403 in administratorsOnly() carries a plain string instead.
        QCOMPARE(QJsonDocument::fromJson(bad.body).object().value("detail").toArray().size(), 3);
        // This title and content are accepted in replyAfterADelay(), so the missing type alone
        // causes the 422.
        const Answer missingType = m_demo->post("/api/me/feedback", {{"title", "标题"}, {"content", "内容三"}});
        QCOMPARE(missingType.status, 422);

        // The markup in the content must come back exactly as sent, neither escaped nor stripped.
        const Answer made = m_demo->post(
            "/api/me/feedback", {{"type", "wish"}, {"category", "feature"}, {"title", "想要"}, {"content", "<b>x</b>"}});
        QCOMPARE(made.status, 200);
        const QJsonObject record = made.json().value("item").toObject();
        QCOMPARE(record.value("status").toString(), QString("collected"));
        QCOMPARE(record.value("content").toString(), QString("<b>x</b>"));
        // 34 seeded plus this one; the two rejected posts left no record behind.
        QCOMPARE(m_demo->get("/api/me/feedback").json().value("total").toInt(), 35);

        // Another user sees it neither in the list nor by id.
        const QString id = QString::number(record.value("id").toInt());
        // Administrator rights do not widen the personal routes: the list stays empty and the id
        // answers 404, as for a record that does not exist.
        QCOMPARE(m_admin->get("/api/me/feedback").json().value("total").toInt(), 0);
        QCOMPARE(m_admin->get("/api/me/feedback/" + id).status, 404);
        QCOMPARE(m_demo->get("/api/me/feedback/" + id).json().value("item").toObject().value("title").toString(),
                 QString("想要"));
    }

    void administratorsOnly_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::newRow("list") << QByteArray("GET") << "/api/admin/feedback";
        QTest::newRow("detail") << QByteArray("GET") << "/api/admin/feedback/1001";
        QTest::newRow("reply") << QByteArray("POST") << "/api/admin/feedback/1001/reply";
        QTest::newRow("status") << QByteArray("POST") << "/api/admin/feedback/1001/status";
    }

    void administratorsOnly()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        const qsizetype before = m_sim->notificationsOf("demo").size();
        // One body carries both fields, so it serves the reply and the status route alike. The
        // unchanged notification count then shows that the refused request had no side effect.
        const Answer answer = m_demo->send(method, path, R"({"reply":"x","status":"closed"})");
        QCOMPARE(answer.status, 403);
        QCOMPARE(answer.json().value("detail").toString(), QString("没有权限执行此操作。"));
        QCOMPARE(m_sim->notificationsOf("demo").size(), before);
    }

    void replyAndStatusNotifyTheOwner()
    {
        const qsizetype seeded = m_sim->notificationsOf("demo").size();
        const QString id = firstDemoId();
        QCOMPARE(m_admin->get("/api/admin/feedback?keyword=%E6%BC%94%E7%A4%BA").json().value("total").toInt(), 34);
        // The spaces around the reply are deliberate: the stored text is expected trimmed.
        const Answer reply = m_admin->post("/api/admin/feedback/" + id + "/reply", {{"reply", " 已处理 "}});
        QCOMPARE(reply.status, 200);
        const QJsonObject replied = reply.json().value("item").toObject();
        QCOMPARE(replied.value("admin_reply").toString(), QString("已处理"));
        QVERIFY(replied.value("updated_at").toString() >= replied.value("created_at").toString());

        // The demo's inbox starts seeded; the newest notifications come first.
        QList<QJsonObject> inbox = m_sim->notificationsOf("demo");
        QCOMPARE(inbox.size(), seeded + 1);
        QCOMPARE(inbox.first().value("category").toString(), QString("feedback"));
        QCOMPARE(inbox.first().value("type").toString(), QString("feedback_reply"));
        QCOMPARE(inbox.first().value("resource_type").toString(), QString("feedback"));
        // The notification carries the id as text, whereas the feedback record has it as a number.
        QCOMPARE(inbox.first().value("resource_id").toString(), id);
        QCOMPARE(inbox.first().value("is_read").toBool(), false);

        QCOMPARE(m_admin->post("/api/admin/feedback/" + id + "/status", {{"status", "resolved"}}).status, 200);
        // An unknown status, a reply of blanks only and an unknown id are each refused without
        // notifying anyone. The inbox therefore ends at seeded + 2: one entry for the reply, one
        // for the change to resolved.
        QCOMPARE(m_admin->post("/api/admin/feedback/" + id + "/status", {{"status", "done"}}).status, 422);
        QCOMPARE(m_admin->post("/api/admin/feedback/" + id + "/reply", {{"reply", "   "}}).status, 422);
        QCOMPARE(m_admin->post("/api/admin/feedback/999999/reply", {{"reply", "x"}}).status, 404);
        inbox = m_sim->notificationsOf("demo");
        QCOMPARE(inbox.size(), seeded + 2);
        // The text shown to the user names the status by its Chinese label, not by the key sent.
        QVERIFY(inbox.first().value("body").toString().contains("已解决"));
        const QJsonObject mine = m_demo->get("/api/me/feedback/" + id).json().value("item").toObject();
        QCOMPARE(mine.value("status").toString(), QString("resolved"));
        QCOMPARE(mine.value("admin_reply").toString(), QString("已处理"));
    }

    void replyAfterADelay()
    {
        // Set before the post, so that the submission made next is the one answered after 50 ms.
        m_sim->setFeedbackReplyDelay(std::chrono::milliseconds(50));
        const Answer made = m_demo->post("/api/me/feedback", {{"type", "feedback"}, {"title", "标题"}, {"content", "内容三"}});
        QCOMPARE(made.status, 200);
        // This baseline has to be read before the delayed reply arrives; a reply already counted
        // in it would keep the total from reaching seeded + 1.
        const qsizetype seeded = m_sim->notificationsOf("demo").size();
        // Polls while events keep being processed, so the delayed reply can arrive during the
        // wait.
        QTRY_COMPARE(m_sim->notificationsOf("demo").size(), seeded + 1);
        const QString id = QString::number(made.json().value("item").toObject().value("id").toInt());
        // A null or absent admin_reply also reads as an empty string, so this proves the reply was
        // stored on the record and not just announced.
        QVERIFY(!m_demo->get("/api/me/feedback/" + id).json().value("item").toObject().value("admin_reply").toString().isEmpty());
    }
};

QTEST_MAIN(FeedbackRoutesTest)
#include "tst_feedback_routes.moc"
