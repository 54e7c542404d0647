// A gallery feed's logic against the scripted gateway: the query a load sends, the reset and
// paging rules, the collapse of loads, the search delay, reactions in the collections and the
// deletion, with their notices.

#include "blocking_wait.h"
#include "gallery_feed_controller.h"
#include "gateway_client.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "ui_test_support.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The post starts out liked and favourited, so one toggle in a test takes a reaction away. Only
// the like count can be varied, which lets an answer be told apart from the loaded post.
QJsonObject post(const QString &id, int likes = 3)
{
    return {{"id", id}, {"user_id", "8"}, {"prompt", u"海边的灯塔"_s}, {"can_view_prompt", true},
            {"liked", true}, {"favorited", true}, {"like_count", likes}};
}

// Without totalPages the key is left out of the answer, which is a different case from sending
// zero or text; the paging test uses both forms.
QJsonObject page(const QList<QJsonObject> &posts, std::optional<QJsonValue> totalPages = std::nullopt)
{
    QJsonArray items;
    for (const QJsonObject &p : posts)
        items.append(p);
    QJsonObject answer{{"items", items}};
    if (totalPages)
        answer.insert("total_pages", *totalPages);
    return answer;
}

/// A signed-in user's session over the scripted gateway, and a feed of one view on it.
struct Fixture
{
    explicit Fixture(const QString &view = u"all"_s)
    {
        // Listening comes first because origin() is read for the session's config a few lines
        // down. Without a port no test here can run, so the process stops.
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{gateway.origin(), prefs.dir.filePath(".cookies")});
        store->gatewayClient().init();
        store->authStateProvider.set(QJsonObject{{"id", "7"}, {"username", "demo"}});
        auto *timer = new QTimer;
        // An interval of 80 ms keeps the tests quick. The waits of 40 and 150 ms in the search
        // test are chosen around it and must change with it.
        timer->setInterval(80);
        controller = std::make_unique<GalleryFeedController>(*store, view, timer);
    }

    // Calling this again gives the same route a new answer, as the paging test does between two
    // loads. A delay keeps the load running long enough for a test to act in the middle of it.
    void serve(const QJsonObject &answer, int delayMs = 0)
    {
        gateway.on("GET", u"/api/gallery/posts"_s, ScriptedReply::json(200, answer).withDelay(delayMs));
    }

    [[nodiscard]] QList<RecordedRequest> feedRequests() const
    {
        return gateway.requests("GET", u"/api/gallery/posts"_s);
    }

    // Needs at least one feed request to have arrived, because last() must not be called on an
    // empty list. The encoded form lets a test compare the order of the parameters too.
    [[nodiscard]] QString lastQuery() const
    {
        return feedRequests().last().query.query(QUrl::FullyEncoded);
    }

    [[nodiscard]] QStringList ids() const
    {
        QStringList ids;
        for (const QJsonObject &p : controller->items())
            ids.append(p.value("id").toString());
        return ids;
    }

    // The order matters for destruction, which runs backwards: first the controller, then the
    // session it uses, then the preferences and the gateway.
    ScriptedGateway gateway;
    TempPreferences prefs;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<GalleryFeedController> controller;
};

} // namespace

class GalleryFeedControllerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void queryFollowsSearchFiltersSortAndPageSize()
    {
        Fixture f;
        f.serve(page({post("1")}, 5));
        f.controller->setSearchText(u" cat "_s);
        // The search is delayed, so loading() may still be false right after the text is set.
        // Waiting for the request first makes the next wait meaningful.
        QTRY_COMPARE(f.feedRequests().size(), 1);
        QTRY_VERIFY(!f.controller->loading());
        // The keyword is trimmed from " cat " to "cat", and with no action chosen that parameter
        // is absent.
        QCOMPARE(f.lastQuery(), u"view=all&keyword=cat&sort=time&page=1&page_size=12"_s);

        // Each change is allowed to finish loading before the next one, so the last query shows
        // all of them added together.
        f.controller->setActionFilter(u"edit"_s);
        QTRY_VERIFY(!f.controller->loading());
        f.controller->setSort(u"popular"_s);
        QTRY_VERIFY(!f.controller->loading());
        f.controller->setPageSize(36);
        QTRY_VERIFY(!f.controller->loading());
        QCOMPARE(f.lastQuery(), u"view=all&keyword=cat&action=edit&sort=popular&page=1&page_size=36"_s);

        // Clearing drops the keyword and the action but keeps the sort order and the page size of
        // 36.
        f.controller->clearFilters();
        QTRY_VERIFY(!f.controller->loading());
        QCOMPARE(f.lastQuery(), u"view=all&sort=popular&page=1&page_size=36"_s);
        QVERIFY(!f.controller->filtered());
    }

    void theSameChipReloadsPageOne()
    {
        Fixture f;
        f.serve(page({post("1")}, 4));
        f.controller->setActionFilter(u"generate"_s);
        QTRY_VERIFY(!f.controller->loading());
        f.controller->goToPage(3);
        QTRY_VERIFY(!f.controller->loading());
        QCOMPARE(f.controller->page(), 3);
        // Choosing the active chip again neither switches it off nor is ignored: it sends a third
        // request, for page 1, although the feed stood on page 3.
        f.controller->setActionFilter(u"generate"_s);
        QTRY_VERIFY(!f.controller->loading());
        QCOMPARE(f.feedRequests().size(), 3);
        QCOMPARE(f.controller->page(), 1);
        QCOMPARE(f.feedRequests().last().query.queryItemValue("page"), u"1"_s);
    }

    // The second answer's total is read from a number or numeric text. If it is missing or
    // unreadable, the requested page 2 is taken as the last one, and zero is raised to 1.
    void totalPagesAndPaging_data()
    {
        QTest::addColumn<QJsonValue>("totalPages");
        QTest::addColumn<int>("expected");
        QTest::newRow("number") << QJsonValue(4) << 4;
        QTest::newRow("text") << QJsonValue(u"4"_s) << 4;
        QTest::newRow("missing: the requested page") << QJsonValue(QJsonValue::Undefined) << 2;
        QTest::newRow("not a number") << QJsonValue(u"many"_s) << 2;
        QTest::newRow("zero") << QJsonValue(0) << 1;
    }
    void totalPagesAndPaging()
    {
        QFETCH(QJsonValue, totalPages);
        QFETCH(int, expected);
        Fixture f;
        // The first load reports 3 pages, which makes page 2 reachable for goToPage() below.
        f.serve(page({post("1")}, 3));
        blockingWait(f.controller->load(true));
        QSignalSpy scrolled(f.controller.get(), &GalleryFeedController::scrollToTopRequested);
        f.serve(totalPages.isUndefined() ? page({post("2")}) : page({post("2")}, totalPages));
        f.controller->goToPage(2);
        // The request to scroll is checked before the load is awaited, so it must be emitted as
        // soon as the page is chosen.
        QCOMPARE(scrolled.size(), 1);
        QTRY_VERIFY(!f.controller->loading());
        QCOMPARE(f.controller->totalPages(), expected);
        QCOMPARE(f.controller->loadedPage(), 2);
        // Going to the current page sends nothing: the count stays at one load and one page
        // change.
        f.controller->goToPage(f.controller->page()); // already there
        QCOMPARE(f.feedRequests().size(), 2);
    }

    // The page changes before its answer arrives, so a failure has to undo it: 9 is clamped to 5,
    // the 500 comes back, and the page returns to 1 with its posts still shown.
    void failedLoadRollsThePageBackAndKeepsThePosts()
    {
        Fixture f;
        f.serve(page({post("1")}, 5));
        blockingWait(f.controller->load(true));
        f.gateway.on("GET", u"/api/gallery/posts"_s, ScriptedReply::empty(500));
        f.controller->goToPage(9); // clamped to the last page
        QCOMPARE(f.controller->page(), 5);
        QTRY_VERIFY(!f.controller->loading());
        QCOMPARE(f.controller->page(), 1);
        QCOMPARE(f.ids(), QStringList{"1"});
        QVERIFY(f.controller->error().has_value());
        // The failing reply has no body, so the error text can't come from the gateway, yet it
        // must not be empty.
        QVERIFY(!f.controller->error()->isEmpty());
    }

    // Of all the calls made during the first load, one reload remains. The plain load and the page
    // change are ignored, while the two resets collapse into a single second request whose answer
    // wins.
    void resetDuringALoadReplacesItsAnswer()
    {
        Fixture f;
        // The old answer takes 150 ms, which leaves time for the four calls below to happen while
        // it is on its way.
        f.gateway.onSequence("GET", u"/api/gallery/posts"_s,
                             {ScriptedReply::json(200, page({post("old")}, 1)).withDelay(150),
                              ScriptedReply::json(200, page({post("new")}, 1))});
        f.controller->start();
        QVERIFY(f.controller->loading());
        f.controller->load(false); // dropped
        f.controller->goToPage(2); // ignored while loading
        f.controller->load(true);
        f.controller->load(true);
        QTRY_VERIFY_WITH_TIMEOUT(f.feedRequests().size() == 2 && !f.controller->loading(), 3000);
        // The extra wait would let a late third request or the old answer show itself before the
        // final checks.
        QTest::qWait(100);
        QCOMPARE(f.feedRequests().size(), 2);
        QCOMPARE(f.ids(), QStringList{"new"});
    }

    void answerForAnotherUserIsDropped()
    {
        Fixture f;
        f.serve(page({post("1")}, 1), 120);
        f.controller->start();
        // The user changes from "7" to "8" while the answer is delayed by 120 ms. The load still
        // has to end, but the first user's posts must not be shown.
        f.store->authStateProvider.set(QJsonObject{{"id", "8"}});
        QTRY_VERIFY(!f.controller->loading());
        QVERIFY(f.controller->items().isEmpty());
    }

    void searchWaitsForTheTypingToStop()
    {
        Fixture f;
        f.serve(page({}, 1));
        f.controller->setSearchText(u"猫"_s);
        QTest::qWait(40);
        // The second text comes after 40 ms and restarts the 80 ms delay. Another 40 ms later the
        // first delay would have run out, so finding no request proves the restart.
        f.controller->setSearchText(u"猫咪"_s);
        QVERIFY(f.controller->searchPending());
        QTest::qWait(40);
        QCOMPARE(f.feedRequests().size(), 0);
        QTRY_COMPARE(f.feedRequests().size(), 1);
        QCOMPARE(f.feedRequests().first().query.queryItemValue("keyword", QUrl::FullyDecoded), u"猫咪"_s);
        f.controller->setSearchText(u"狗"_s);
        f.controller->submitSearch(); // at once, no second request from the timer
        QTRY_COMPARE(f.feedRequests().size(), 2);
        // Waiting 150 ms outlasts the timer, so a delay left running by submitSearch() would show
        // up as a third request.
        QTest::qWait(150);
        QCOMPARE(f.feedRequests().size(), 2);
    }

    // A card leaves the list only when the reaction taken away is the one its collection is built
    // on. In other views the card stays and takes over the answered values.
    void reactionsInAViewAndItsCollection_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<bool>("favourite");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("unlike in all updates the counter") << "all" << false << QStringList{"1", "2"};
        QTest::newRow("unlike in liked removes the card") << "liked" << false << QStringList{"2"};
        QTest::newRow("unfavourite in favorites removes it") << "favorites" << true << QStringList{"2"};
        QTest::newRow("unlike in favorites keeps it") << "favorites" << false << QStringList{"1", "2"};
    }
    void reactionsInAViewAndItsCollection()
    {
        QFETCH(QString, view);
        QFETCH(bool, favourite);
        QFETCH(QStringList, left);
        Fixture f(view);
        f.serve(page({post("1"), post("2")}, 1));
        blockingWait(f.controller->load(true));
        // The answer has 2 likes against the 3 loaded, so the check at the end can see that the
        // card was updated from it.
        QJsonObject answer = post("1", 2);
        answer.insert(favourite ? "favorited" : "liked", false);
        f.gateway.on("POST", favourite ? u"/api/gallery/posts/1/favorite"_s : u"/api/gallery/posts/1/like"_s,
                     ScriptedReply::json(200, answer).withDelay(60));
        // The task runs up to its first wait as soon as it is called, so the reaction is marked as
        // busy before the event loop turns. The busy mark belongs to one post and one kind of
        // reaction.
        QCoro::Task<void> first = f.controller->toggleReaction(post("1"), favourite);
        QVERIFY(f.controller->isReacting("1", favourite));
        QVERIFY(!f.controller->isReacting("1", !favourite));
        blockingWait(f.controller->toggleReaction(post("1"), favourite)); // ignored while it runs
        blockingWait(std::move(first));
        QCOMPARE(f.gateway.requests().size(), 2); // the page and one toggle
        QVERIFY(!f.controller->isReacting("1", favourite));
        QCOMPARE(f.ids(), left);
        if (left.contains("1"))
            QCOMPARE(f.controller->items().first().value("like_count").toInt(), 2);
    }

    void reactionFailureIsReported()
    {
        Fixture f;
        f.serve(page({post("1")}, 1));
        blockingWait(f.controller->load(true));
        QSignalSpy failures(f.controller.get(), &GalleryFeedController::failureNotice);
        // The status is 200 but the body is an array and not a post, which must count as a failure
        // and leave the loaded card unchanged.
        f.gateway.on("POST", u"/api/gallery/posts/1/like"_s, ScriptedReply::json(200, QJsonArray{}));
        blockingWait(f.controller->toggleReaction(post("1"), false));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), u"点赞失败。"_s);
        QCOMPARE(f.controller->items().first(), post("1"));
        QVERIFY(!f.controller->isReacting("1", false));
    }

    void deleteRemovesThePostOnlyWhenTheGatewayDid()
    {
        Fixture f;
        f.serve(page({post("1"), post("2")}, 1));
        blockingWait(f.controller->load(true));
        QSignalSpy notices(f.controller.get(), &GalleryFeedController::centerNotice);
        QSignalSpy failures(f.controller.get(), &GalleryFeedController::failureNotice);
        // The refusal's own detail text is what the user gets to see, and both posts stay in the
        // list.
        f.gateway.on("DELETE", u"/api/gallery/posts/1"_s, ScriptedReply::json(403, QJsonObject{{"detail", u"无权删除。"_s}}));
        blockingWait(f.controller->deletePost(post("1")));
        QCOMPARE(f.ids(), (QStringList{"1", "2"}));
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().first().toString(), u"无权删除。"_s);

        // The same route now answers 204 without a body, which is enough to drop the post and give
        // the notice.
        f.gateway.on("DELETE", u"/api/gallery/posts/1"_s, ScriptedReply::empty(204));
        blockingWait(f.controller->deletePost(post("1")));
        QCOMPARE(f.ids(), QStringList{"2"});
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), u"作品已删除"_s);
    }
};

QTEST_MAIN(GalleryFeedControllerTest)
#include "tst_gallery_feed_controller.moc"
