// The inbox's logic against the scripted gateway: the filters and their queries, answers of every
// shape, only the newest answer shown and none for another user, one request per press (mark-read
// and "全部已读"), the targets of a notification, and the unread count of the session store.

#include "blocking_wait.h"
#include "gateway_client.h"
#include "notifications_controller.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "task_helpers.h"
#include "ui_test_support.h"
#include "unread_notifications.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Serves both as the login answer and as the user published to the session store. The tests that
// switch to another user pick ids "8" and "9" so that they differ from this "7".
const QJsonObject kUser{{"id", "7"}, {"username", "lin"}, {"quota_summary", QJsonObject{}}};

// Fields in extra are written last, so they add to the defaults or replace one under the same key.
QJsonObject notification(const QString &id, bool read, const QJsonObject &extra = {})
{
    QJsonObject n{{"id", id}, {"is_read", read}, {"type", "gallery_comment"}, {"title", "新评论"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        n.insert(it.key(), it.value());
    return n;
}

// Builds the full answer shape with exactly one category, "comment", even when items is empty. The
// same unread number goes into the total and into the category, so the two agree.
QJsonObject inbox(const QJsonArray &items, int unread = 0)
{
    return {{"items", items},
            {"unread_count", unread},
            {"categories", QJsonArray{QJsonObject{{"key", "comment"}, {"label", "评论"}, {"count", items.size()},
                                                  {"unread_count", unread}}}}};
}

// A coroutine with nothing to await, so the task it returns is finished at once. It stands in for
// the page a target would open, and the controller never waits on it.
QCoro::Task<void> shown()
{
    co_return;
}

/// A signed-in session over the scripted gateway and an inbox whose targets are recorded.
struct Fixture
{
    // Signs in for real through the gateway, so the client holds a session before a test starts.
    // The login answer has to be registered before the login goes out, and the gateway has to
    // listen before its origin is read.
    Fixture()
    {
        // The test macros only return from the function they are in, so a constructor cannot stop
        // the test with them; qFatal ends the whole run instead.
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        gateway.on("POST", "/api/auth/login",
                   ScriptedReply::json(200, QJsonObject{{"user", kUser}}).withCookie("session=s1; Path=/"));
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{gateway.origin(), prefs.dir.filePath(".cookies")});
        store->gatewayClient().init();
        blockingWait(store->gatewayClient().login("lin", "pw"));
        store->publishSignedInUser(kUser);
        // Drops the login from the log, so the requests a test counts are those it caused itself.
        gateway.clearLog();
    }

    // The controller goes first, so nothing new is started from it; then requests still running
    // may finish while the store and the gateway exist. A timeout here only warns and does not
    // fail the test.
    ~Fixture()
    {
        controller.reset();
        if (!waitForRequestsSettled(store->gatewayClient()))
            qWarning("requests still in flight at the end of the test");
    }
    // The target lambdas hold this, so a copied or moved fixture would leave them recording into
    // the wrong object.
    Q_DISABLE_COPY_MOVE(Fixture)

    void start()
    {
        // Both targets record the call instead of opening a page: the posts are kept whole, the
        // feedback page is only counted.
        NotificationsController::Targets targets;
        targets.showGalleryPost = [this](QJsonObject post) {
            shownPosts.append(post);
            return shown();
        };
        targets.showFeedback = [this] {
            ++feedbackShown;
            return shown();
        };
        controller = std::make_unique<NotificationsController>(*store, std::move(targets));
        // Sends the first list request, so a test registers its gateway answers before it calls
        // start().
        controller->reload();
    }

    // The inbox and the unread count of the session store ask the same path, so the size of this
    // list counts both kinds of request. Only the query tells them apart: limit=20 for the count,
    // 50 or 80 for the inbox.
    [[nodiscard]] QList<RecordedRequest> lists() const { return gateway.requests("GET", "/api/me/notifications"); }
    [[nodiscard]] bool settledNow() const { return !controller->inbox().isLoading(); }

    // Members are destroyed from the bottom up: the store goes before the preferences and the
    // gateway it was built on. Keep this order when adding a member.
    ScriptedGateway gateway;
    TempPreferences prefs;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<NotificationsController> controller;
    QList<QJsonObject> shownPosts;
    int feedbackShown = 0;
};

} // namespace

// Each slot builds its own Fixture, so no state passes from one test to the next. A slot ending in
// _data supplies the rows for the slot of the same name, which then runs once per row with a fresh
// fixture.
class NotificationsControllerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void filtersChooseTheRequest()
    {
        Fixture f;
        f.gateway.on("GET", "/api/me/notifications", ScriptedReply::json(200, inbox({notification("1", false)}, 1)));
        f.start();
        QTRY_VERIFY(f.settledNow());
        QCOMPARE(f.controller->items().size(), 1);
        QCOMPARE(f.controller->categories().size(), 2); // "全部" and the one category

        f.controller->selectCategory("comment");
        QTRY_VERIFY(f.settledNow());
        f.controller->selectReadState("unread");
        QTRY_VERIFY(f.settledNow());
        f.controller->selectReadState("unread"); // the selected chip: nothing
        f.controller->selectCategory("all");
        QTRY_VERIFY(f.settledNow());
        QStringList queries;
        for (const RecordedRequest &request : f.lists())
            queries << request.query.query(QUrl::FullyEncoded);
        // Five selections and loads leave four queries, because pressing the selected chip sends
        // nothing. With "all" the category parameter is left out and the limit is 80; a named
        // category lowers it to 50. The read state survives a change of category, as the last
        // query shows.
        QCOMPARE(queries, QStringList({"limit=80&read_state=all", "limit=50&category=comment&read_state=all",
                                       "limit=50&category=comment&read_state=unread", "limit=80&read_state=unread"}));
    }

    // The chips column includes the "全部" chip, which appears only beside at least one usable
    // category. One category therefore gives 2, and none gives 0, not 1.
    void answerShapes_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("chips");
        const QJsonArray two{notification("1", false), notification("2", true)};
        QTest::newRow("bare array: items, no category row") << QJsonValue(two) << 2 << 0;
        // The only category has an empty key and is skipped, which leaves no category and so no
        // "全部" chip either, although the count says 2.
        QTest::newRow("empty category keys: no row")
            << QJsonValue(QJsonObject{{"items", two},
                                      {"categories", QJsonArray{QJsonObject{{"key", ""}, {"count", 2}}}}})
            << 2 << 0;
        QTest::newRow("with categories") << QJsonValue(inbox(two, 1)) << 2 << 2;
        // Valid JSON of the wrong kind, here a plain string, is taken as an empty inbox and not as
        // an error.
        QTest::newRow("nothing usable") << QJsonValue("ok") << 0 << 0;
    }
    void answerShapes()
    {
        QFETCH(QJsonValue, body);
        QFETCH(int, items);
        QFETCH(int, chips);
        Fixture f;
        f.gateway.on("GET", "/api/me/notifications", ScriptedReply::json(200, body));
        f.start();
        QTRY_VERIFY(f.settledNow());
        // Holds for every row, so an odd body with status 200 must still end in data.
        QVERIFY(f.controller->inbox().hasData());
        QCOMPARE(f.controller->items().size(), items);
        QCOMPARE(f.controller->categories().size(), chips);
    }

    void failedListKeepsFiltersAndCategories()
    {
        Fixture f;
        // The first answer has to succeed so that there are categories to keep; the second meets
        // the request sent by the change of filter.
        f.gateway.onSequence("GET", "/api/me/notifications",
                             {ScriptedReply::json(200, inbox({notification("1", false)}, 1)),
                              ScriptedReply::json(503, QJsonObject{{"detail", "<b>维护中</b>"}})});
        f.start();
        QTRY_VERIFY(f.settledNow());
        f.controller->selectReadState("read");
        QTRY_VERIFY(f.settledNow());
        QVERIFY(f.controller->inbox().hasError());
        QCOMPARE(f.controller->readState(), QString("read"));
        // The 503 carries no categories, so these two chips can only come from the first answer.
        QCOMPARE(f.controller->categories().size(), 2);
    }

    void onlyTheNewestAnswerIsShown()
    {
        Fixture f;
        // Replies are handed out in the order of the requests. The first is held for 300 ms and
        // the second goes out at once, so the answers arrive in reverse; the 400 ms wait below
        // outlasts the delay.
        f.gateway.onSequence("GET", "/api/me/notifications",
                             {ScriptedReply::json(200, inbox({notification("old", false)})).withDelay(300),
                              ScriptedReply::json(200, inbox({notification("new", false)}))});
        f.start();
        f.controller->reload();
        QTRY_VERIFY(f.settledNow());
        QCOMPARE(notificationId(f.controller->items().first()), QString("new"));
        QTest::qWait(400); // the older answer arrives now, and is dropped
        QCOMPARE(notificationId(f.controller->items().first()), QString("new"));
    }

    void answersForAnotherUserAreDropped()
    {
        Fixture f;
        // The delay of 200 ms keeps both the list and the count request in flight while the user
        // changes below.
        f.gateway.on("GET", "/api/me/notifications",
                     ScriptedReply::json(200, inbox({notification("1", false)}, 5)).withDelay(200));
        f.start();
        UnreadNotifications &unread = f.store->unreadNotifications();
        unread.refreshQuietly();
        // The user is switched in the client and in the auth state, both before either answer is
        // due.
        f.store->gatewayClient()._setSessionUser(QJsonObject{{"id", "8"}});
        f.store->authStateProvider.set(QJsonObject{{"id", "8"}});
        QTest::qWait(400);
        QVERIFY(waitForRequestsSettled(f.store->gatewayClient()));
        QVERIFY(f.controller->items().isEmpty());
        QVERIFY(!f.store->notificationSummaryProvider.value().hasData());
        // The late answer says 5, so a 0 here means it was not stored for user 8.
        QCOMPARE(heldUnreadCount(*f.store), 0);
    }

    void summaryKeepsTheLastCountOnFailure()
    {
        Fixture f;
        // The first refresh fills the count and the second meets an empty 502, which must reach
        // the caller as a failure yet leave the 120 in place.
        f.gateway.onSequence("GET", "/api/me/notifications",
                             {ScriptedReply::json(200, QJsonObject{{"unread_count", 120}}), ScriptedReply::empty(502)});
        blockingWait(f.store->unreadNotifications().refresh());
        QCOMPARE(heldUnreadCount(*f.store), 120);
        QVERIFY(failureOf(f.store->unreadNotifications().refresh()));
        QCOMPARE(heldUnreadCount(*f.store), 120);
        QCOMPARE(f.lists().first().query.query(QUrl::FullyEncoded), QString("limit=20"));
        // Another user starts from nothing.
        f.store->authStateProvider.set(QJsonObject{{"id", "9"}});
        QCOMPARE(heldUnreadCount(*f.store), 0);
    }

    void pollRunsOnlyWhileActiveAndSignedIn()
    {
        Fixture f;
        f.gateway.on("GET", "/api/me/notifications", ScriptedReply::json(200, QJsonObject{{"unread_count", 2}}));
        UnreadNotifications &unread = f.store->unreadNotifications();
        unread.setWindowActive(true);
        QVERIFY(unread.polling());
        // Runs a poll through the hook, so the test need not wait for the timer.
        unread._pollNow();
        QTRY_COMPARE(heldUnreadCount(*f.store), 2);
        unread.setWindowActive(false);
        QVERIFY(!unread.polling());
        // A null user means signed out. The window is already inactive here, so the next poll has
        // neither condition met.
        f.store->gatewayClient()._setSessionUser(QJsonValue());
        unread._pollNow();
        QTest::qWait(50);
        // The one request is that of the first poll: neither activating the window nor the later
        // poll sent another.
        QCOMPARE(f.lists().size(), 1);
    }

    void doubleTapSendsOneMarkRead()
    {
        Fixture f;
        // The id holds a slash, a question mark and a hash, which would split or cut the URL if
        // they were put into the path as they are.
        const QJsonObject n = notification("a/b?c#..", false);
        f.gateway.on("GET", "/api/me/notifications", ScriptedReply::json(200, inbox({n}, 1)));
        // The delay keeps the first mark in flight while the second open() arrives.
        f.gateway.on("POST", "/api/me/notifications/*", ScriptedReply::json(200, QJsonObject{{"ok", true}}).withDelay(100));
        f.start();
        QTRY_VERIFY(f.settledNow());
        f.controller->open(n);
        // The guard must be set before open() returns, otherwise the second tap would slip
        // through.
        QVERIFY(f.controller->isMarking("a/b?c#.."));
        f.controller->open(n);
        QTRY_VERIFY(!f.controller->isMarking("a/b?c#.."));
        QTRY_COMPARE(f.lists().size(), 3); // the first load, the unread count, the reload
        const QList<RecordedRequest> posts = f.gateway.requests();
        // Counts by method and not by path, so a second mark sent under a differently encoded path
        // would be found too.
        const auto marks = std::count_if(posts.begin(), posts.end(), [](const RecordedRequest &r) { return r.method == "POST"; });
        QCOMPARE(marks, 1);
        // The id stays one path segment: "/" becomes %2F, "?" becomes %3F and "#" becomes %23,
        // while the dots stay.
        QCOMPARE(f.gateway.requests("POST", "/api/me/notifications/a%2Fb%3Fc%23../read").size(), 1);
    }

    void aReadNotificationIsNotMarkedAndAFailedMarkIsIgnored()
    {
        Fixture f;
        f.gateway.on("GET", "/api/me/notifications", ScriptedReply::json(200, inbox({})));
        f.gateway.on("POST", "/api/me/notifications/*", ScriptedReply::empty(500));
        f.start();
        QTRY_VERIFY(f.settledNow());
        QSignalSpy failures(f.controller.get(), &NotificationsController::failureNotice);
        f.controller->open(notification("1", true));
        f.controller->open(notification("2", false));
        // The sum is 1 + 1 + 2. The read notification costs only a reload; the unread one asks for
        // the count again even though its mark failed, and then reloads.
        QTRY_COMPARE(f.lists().size(), 4); // first load, the count after the failed mark, two reloads
        QCOMPARE(f.gateway.requests("POST", "/api/me/notifications/1/read").size(), 0);
        QCOMPARE(f.gateway.requests("POST", "/api/me/notifications/2/read").size(), 1);
        // A failed mark is silent, unlike a failed "全部已读", which does raise a notice.
        QCOMPARE(failures.size(), 0);
    }

    void targets_data()
    {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<int>("posts");
        QTest::addColumn<int>("feedback");
        QTest::addColumn<QString>("notice");
        // The slash in "g/1" must be sent as %2F to hit the answer registered in targets().
        QTest::newRow("gallery post") << QJsonObject{{"resource_type", "gallery_post"}, {"resource_id", "g/1"}} << 1
                                      << 0 << "";
        QTest::newRow("deleted post") << QJsonObject{{"resource_type", "gallery_post"}, {"resource_id", "gone"}} << 0
                                      << 0 << "作品已删除";
        // Without an id there is no post to ask for, so nothing is shown and no notice appears.
        QTest::newRow("post without id") << QJsonObject{{"resource_type", "gallery_post"}} << 0 << 0 << "";
        // The id is a number here, and the feedback target takes no argument, so only the call is
        // counted.
        QTest::newRow("feedback") << QJsonObject{{"resource_type", "feedback"}, {"resource_id", 4}} << 0 << 1 << "";
        QTest::newRow("nowhere") << QJsonObject{{"resource_type", "system"}} << 0 << 0 << "";
    }
    void targets()
    {
        QFETCH(QJsonObject, extra);
        QFETCH(int, posts);
        QFETCH(int, feedback);
        QFETCH(QString, notice);
        Fixture f;
        f.gateway.on("GET", "/api/me/notifications", ScriptedReply::json(200, inbox({})));
        f.gateway.on("GET", "/api/gallery/posts/g%2F1", ScriptedReply::json(200, QJsonObject{{"id", "g/1"}}));
        f.gateway.on("GET", "/api/gallery/posts/gone", ScriptedReply::json(404, QJsonObject{{"detail", "作品已删除"}}));
        f.start();
        QTRY_VERIFY(f.settledNow());
        QSignalSpy failures(f.controller.get(), &NotificationsController::failureNotice);
        // The notification is already read, so no mark and no count request mix into the two list
        // requests expected next.
        f.controller->open(notification("5", true, extra));
        QTRY_COMPARE(f.lists().size(), 2); // reloaded afterwards, whatever happened
        QCOMPARE(f.shownPosts.size(), posts);
        // Guards first(), which must not be called on an empty list.
        if (posts)
            QCOMPARE(f.shownPosts.first().value("id").toString(), QString("g/1"));
        QCOMPARE(f.feedbackShown, feedback);
        // The notice is the detail of the gateway's 404, and it is expected once; an empty column
        // means no notice at all.
        QCOMPARE(failures.size(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(failures.first().first().toString(), notice);
    }

    void markAllSendsOneRequestPerPress()
    {
        Fixture f;
        f.gateway.on("GET", "/api/me/notifications", ScriptedReply::json(200, inbox({})));
        // Both answers are delayed so that the second press of each pair falls while the first is
        // still in flight.
        f.gateway.onSequence("POST", "/api/me/notifications/read-all",
                             {ScriptedReply::empty(400).withDelay(100),
                              ScriptedReply::json(200, QJsonObject{{"ok", true}}).withDelay(100)});
        f.start();
        QTRY_VERIFY(f.settledNow());
        QSignalSpy failures(f.controller.get(), &NotificationsController::failureNotice);
        QSignalSpy notices(f.controller.get(), &NotificationsController::centerNotice);

        f.controller->markAllRead();
        f.controller->markAllRead(); // a double click
        QVERIFY(f.controller->markingAll());
        QTRY_VERIFY(!f.controller->markingAll());
        QCOMPARE(f.gateway.requests("POST", "/api/me/notifications/read-all").size(), 1);
        QCOMPARE(failures.size(), 1);
        // The 400 has no body to quote, so the notice falls back to a fixed text.
        QCOMPARE(failures.first().first().toString(), QString("标记通知失败。"));

        // The failure released the guard: the next press goes out, and succeeds.
        f.controller->markAllRead();
        f.controller->markAllRead();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QString("通知已全部标记为已读"));
        // Four presses in two pairs give two requests, one for each pair.
        QCOMPARE(f.gateway.requests("POST", "/api/me/notifications/read-all").size(), 2);
        // Lets any list load still running finish before the fixture is taken down.
        QTRY_VERIFY(f.settledNow());
    }
};

// Supplies main(). The moc file included after it is needed because the Q_OBJECT class is declared
// in this source file and not in a header.
QTEST_MAIN(NotificationsControllerTest)
#include "tst_notifications_controller.moc"
