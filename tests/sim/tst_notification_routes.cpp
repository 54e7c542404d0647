// The local gateway's inbox over the wire: the demo's seeded notifications, the filters and the
// categories with their counts, marking one (never another user's) or all of them read, and the
// route-level faults.

#include "gateway_sim.h"
#include "sim_browser.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <memory>

using namespace kavrel::sim;
using kavrel::test::Answer;
using kavrel::test::Browser;

namespace {

// A reply without "items", such as an error, reads as an empty array, so check the status as well
// where an empty list would also pass.
QJsonArray itemsOf(const Answer &answer)
{
    return answer.json().value("items").toArray();
}

QString readPath(const QString &id)
{
    // The id has to stay one path segment. Unescaped, a slash would split it, "?" would start the
    // query and "#" the fragment. For example, "a/b?c#d.." becomes "a%2Fb%3Fc%23d..".
    return "/api/me/notifications/" + QString::fromLatin1(QUrl::toPercentEncoding(id)) + "/read";
}

} // namespace

// Every test function and table row gets a new gateway from init(), so the seeded inbox of 26
// notifications, 13 of them unread, is the starting point each time. Change the seed and the
// numbers in several tests change with it.
class NotificationRoutesTest final : public QObject
{
    Q_OBJECT

private:
    // Declared before m_demo so that it is destroyed after it, the same order as in cleanup().
    std::unique_ptr<GatewaySim> m_sim;
    std::unique_ptr<Browser> m_demo;

private Q_SLOTS:
    void init()
    {
        m_sim = std::make_unique<GatewaySim>();
        // A result of 0 means that listening failed; the test function is then skipped.
        QVERIFY(m_sim->listen());
        m_demo = std::make_unique<Browser>(m_sim->origin());
        QVERIFY(m_demo->signIn("demo", "Kavrel-demo-1"));
    }

    void cleanup()
    {
        m_demo.reset();
        m_sim.reset();
    }

    void demoInboxHoldsEveryKind()
    {
        // The limit is well above the 26 seeded items, so one reply holds the whole inbox and can
        // be checked against the totals.
        const Answer answer = m_demo->get("/api/me/notifications?limit=80&read_state=all");
        QCOMPARE(answer.status, 200);
        const QJsonArray items = itemsOf(answer);
        QCOMPARE(items.size(), 26);
        QCOMPARE(answer.json().value("unread_count").toInt(), 13);

        QSet<QString> types;
        QString previous;
        int unread = 0;
        QStringList targets;
        for (const QJsonValue &value : items) {
            const QJsonObject n = value.toObject();
            types << n.value("type").toString();
            unread += n.value("is_read").toBool() ? 0 : 1;
            // Newest first.
            const QString created = n.value("created_at").toString();
            // The times are compared as text, so this relies on stamps whose text order is their
            // time order. The comparison is strict: two notifications with the same stamp fail
            // too.
            QVERIFY2(previous.isEmpty() || created < previous, qPrintable(created));
            previous = created;
            if (n.value("resource_type") == "gallery_post")
                targets << n.value("resource_id").toString();
            QVERIFY(!n.value("category").toString().isEmpty() && !n.value("category_label").toString().isEmpty());
        }
        // Counted from the items themselves, to be held against the gateway's own unread_count
        // above.
        QCOMPARE(unread, 13);
        for (const char *type : {"gallery_comment", "gallery_comment_reply", "gallery_like", "gallery_favorite",
                                 "welfare_grant", "feedback_reply", "feedback_status", "announcement"})
            QVERIFY2(types.contains(type), type);

        const QJsonObject first = items.first().toObject();
        QCOMPARE(first.value("actor_display_name").toString(), QString("路过的画师"));
        QCOMPARE(first.value("body").toString(), QString("好看"));
        // Tells whether at least one notification in the inbox meets the condition. The seeded
        // special cases are looked up this way, so they may stand anywhere in the list.
        const auto has = [&items](auto predicate) {
            return std::any_of(items.begin(), items.end(), [&](const QJsonValue &v) { return predicate(v.toObject()); });
        };
        QVERIFY(has([](const QJsonObject &n) {
            return n.value("generate_bonus").toInt() == 20 && n.value("edit_bonus").toInt() == 5;
        }));
        // A grant whose amount stands only in its text: the body says +20 while generate_bonus
        // reads 0, which is also what a missing key gives.
        QVERIFY(has([](const QJsonObject &n) {
            return n.value("type") == "welfare_grant" && n.value("generate_bonus").toInt() == 0 &&
                   n.value("body") == "获得生图额度 +20";
        }));
        // A comment whose author's name is absent altogether, not just empty.
        QVERIFY(has([](const QJsonObject &n) {
            return n.value("type") == "gallery_comment" && !n.contains("actor_display_name");
        }));

        // The gallery targets are the demo's own posts ("your work"), but for one deleted since.
        targets.removeDuplicates();
        QCOMPARE(targets.size(), 4);
        for (const QString &id : std::as_const(targets)) {
            const Answer post = m_demo->get("/api/gallery/posts/" + id);
            // "g-404" is the deleted post: its notification stays in the inbox although the post
            // is gone. For the other three, can_delete shows that the demo owns them.
            QCOMPARE(post.status, id == "g-404" ? 404 : 200);
            if (post.status == 200)
                QVERIFY2(post.json().value("can_delete").toBool(), qPrintable(id));
        }

        const QJsonArray categories = answer.json().value("categories").toArray();
        QStringList keys;
        int counted = 0;
        for (const QJsonValue &value : categories) {
            keys << value.toObject().value("key").toString() + "=" + value.toObject().value("label").toString();
            counted += value.toObject().value("count").toInt();
        }
        // Joined as "key=label" in the order received, so this checks the keys, their labels and
        // their order in one comparison.
        QCOMPARE(keys, QStringList({"comment=评论", "like=点赞", "favorite=收藏", "feedback=反馈", "welfare=福利",
                                    "system=系统"}));
        // The counts of the six categories add up to the 26 items read above.
        QCOMPARE(counted, 26);
    }

    void filters_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("category");
        QTest::addColumn<bool>("readOnly");
        QTest::addColumn<bool>("unreadOnly");
        // An empty category column means that the category of the items is not checked in that
        // row.
        QTest::newRow("unread") << "read_state=unread" << 13 << "" << false << true;
        QTest::newRow("read") << "read_state=read" << 13 << "" << true << false;
        QTest::newRow("comments") << "category=comment" << 7 << "comment" << false << false;
        // Two filters narrow the list together: of the 13 unread, the 3 that are also welfare.
        QTest::newRow("unread welfare") << "category=welfare&read_state=unread" << 3 << "welfare" << false << true;
        QTest::newRow("limit") << "limit=5" << 5 << "" << false << false;
        QTest::newRow("all of all") << "category=all&read_state=all&limit=200" << 26 << "" << false << false;
        // An unknown category is no error but matches nothing, whereas an unknown read_state is
        // refused with 422 in badQueriesAreRefused().
        QTest::newRow("unknown category") << "category=nope" << 0 << "" << false << false;
    }
    void filters()
    {
        QFETCH(QString, query);
        QFETCH(int, count);
        QFETCH(QString, category);
        QFETCH(bool, readOnly);
        QFETCH(bool, unreadOnly);
        const Answer answer = m_demo->get("/api/me/notifications?" + query);
        QCOMPARE(answer.status, 200);
        const QJsonArray items = itemsOf(answer);
        QCOMPARE(items.size(), count);
        // Where the list is empty the loop doesn't run, and the count above is what tests the row.
        for (const QJsonValue &value : items) {
            const QJsonObject n = value.toObject();
            if (!category.isEmpty())
                QCOMPARE(n.value("category").toString(), category);
            if (readOnly)
                QVERIFY(n.value("is_read").toBool());
            if (unreadOnly)
                QVERIFY(!n.value("is_read").toBool());
        }
        // The total and the categories stay those of the whole inbox.
        QCOMPARE(answer.json().value("unread_count").toInt(), 13);
        QCOMPARE(answer.json().value("categories").toArray().size(), 6);
    }

    void badQueriesAreRefused_data()
    {
        QTest::addColumn<QString>("query");
        // 0 is a whole number but below the lowest limit allowed; the next row is no number at
        // all.
        QTest::newRow("limit zero") << "limit=0";
        QTest::newRow("limit text") << "limit=many";
        QTest::newRow("read state") << "read_state=maybe";
    }
    void badQueriesAreRefused()
    {
        QFETCH(QString, query);
        QCOMPARE(m_demo->get("/api/me/notifications?" + query).status, 422);
    }

    void markingRead()
    {
        // Taken before anything is marked, so the first entry is sure to be unread and marking it
        // must lower the count.
        const QJsonArray unread = itemsOf(m_demo->get("/api/me/notifications?read_state=unread"));
        const QString id = unread.first().toObject().value("id").toString();

        // Another user's id is as unknown as one that never was.
        Browser admin(m_sim->origin());
        QVERIFY(admin.signIn("admin", "Kavrel-admin-1"));
        QCOMPARE(admin.post(readPath(id), {}).status, 404);
        QCOMPARE(m_demo->post(readPath("n-none"), {}).status, 404);
        // Neither of the two refused calls may have marked anything, so the count is still 13.
        QCOMPARE(m_demo->get("/api/me/notifications").json().value("unread_count").toInt(), 13);

        QCOMPARE(m_demo->post(readPath(id), {}).status, 200);
        QCOMPARE(m_demo->post(readPath(id), {}).status, 200); // again: still read
        // Marking the same one twice takes one off: 13 becomes 12, not 11.
        QCOMPARE(m_demo->get("/api/me/notifications").json().value("unread_count").toInt(), 12);

        const Answer all = m_demo->post("/api/me/notifications/read-all", {});
        QCOMPARE(all.status, 200);
        // Counts those that changed, not the size of the inbox: 12 were still unread out of 26.
        QCOMPARE(all.json().value("marked").toInt(), 12);
        QCOMPARE(itemsOf(m_demo->get("/api/me/notifications?read_state=unread")).size(), 0);
        QCOMPARE(admin.get("/api/me/notifications").json().value("unread_count").toInt(), 0);

        Browser stranger(m_sim->origin());
        QCOMPARE(stranger.get("/api/me/notifications").status, 401);
        QCOMPARE(stranger.post("/api/me/notifications/read-all", {}).status, 401);
    }

    void addedNotificationsComeFirstAndKeepOddIds()
    {
        // Holds the characters that would break a path if sent unescaped, to check that the id
        // survives the way through readPath() and back to the same notification.
        const QString odd = "a/b?c#d..";
        const std::optional<QString> id = m_sim->notify(
            "demo", {{"id", odd}, {"category", "feedback"}, {"category_label", "反馈"}, {"type", "feedback_reply"},
                     {"title", "回复"}, {"body", "好了"}, {"resource_type", "feedback"}, {"resource_id", "fb-9"}});
        QCOMPARE(id, std::optional<QString>(odd));
        // A user that doesn't exist yields no id.
        QVERIFY(!m_sim->notify("nobody", {{"title", "x"}}));
        // With a limit of 1 just the first entry comes back, so it must be the one added last. It
        // starts unread, which takes the total from 13 to 14 until it is marked.
        const Answer answer = m_demo->get("/api/me/notifications?limit=1");
        QCOMPARE(itemsOf(answer).first().toObject().value("id").toString(), odd);
        QCOMPARE(answer.json().value("unread_count").toInt(), 14);
        QCOMPARE(m_demo->post(readPath(odd), {}).status, 200);
        QCOMPARE(m_demo->get("/api/me/notifications").json().value("unread_count").toInt(), 13);

        // A family's own category key is listed after the known ones.
        m_sim->notify("demo", {{"category", "event"}, {"category_label", "活动"}, {"title", "活动开始"}});
        const QJsonArray categories = m_demo->get("/api/me/notifications").json().value("categories").toArray();
        QCOMPARE(categories.last().toObject().value("label").toString(), QString("活动"));
    }

    void faultsComeFromTheRouteTable()
    {
        // One fault is scripted for two routes, and each route uses up its own: the first GET
        // takes one, the second is normal, and the POST still finds the other waiting.
        RouteFault fault;
        fault.status = 503;
        m_sim->scriptFault("GET", "/api/me/notifications", fault);
        m_sim->scriptFault("POST", "/api/me/notifications/{id}/read", fault);
        QCOMPARE(m_demo->get("/api/me/notifications").status, 503);
        QCOMPARE(m_demo->get("/api/me/notifications").status, 200);
        QCOMPARE(m_demo->post(readPath("n1"), {}).status, 503);
        // Requests are counted under the route's pattern and not under the path sent, and one that
        // was answered by a fault counts too.
        QCOMPARE(m_sim->requestCount("POST", "/api/me/notifications/{id}/read"), 1);
    }
};

// No GUI is needed; the QCoreApplication made here supplies the event loop for the network calls.
QTEST_GUILESS_MAIN(NotificationRoutesTest)
#include "tst_notification_routes.moc"
