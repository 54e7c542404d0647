// The feedback screens' logic against the scripted gateway: paging without "total_pages", the
// empty list with and without a filter, an older answer that never replaces a newer one, answers
// for a user who signed out meanwhile, the detail's fallback, and the compose controller's checks
// and its one request per press.

#include "blocking_wait.h"
#include "feedback_compose_controller.h"
#include "feedback_controller.h"
#include "gateway_client.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "task_helpers.h"
#include "ui_test_support.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Only the id and the title vary, which is enough for a test to tell which answer or which copy it
// is looking at.
QJsonObject record(const QString &id, const QString &title = u"标题"_s)
{
    return {{"id", id}, {"title", title}, {"content", u"内容"_s}, {"type", "feedback"}, {"status", "collected"}};
}

// Without a total the key is left out altogether, not sent as null, which is the case the paging
// has to cope with.
QJsonObject page(const QList<QJsonObject> &records, std::optional<int> totalPages = std::nullopt)
{
    QJsonArray items;
    for (const QJsonObject &r : records)
        items.append(r);
    QJsonObject answer{{"items", items}};
    if (totalPages)
        answer.insert("total_pages", *totalPages);
    return answer;
}

/// A signed-in user's session over the scripted gateway.
struct Fixture
{
    Fixture()
    {
        // qFatal stops the run here. A QVERIFY would only return from the constructor and leave
        // the test to go on with a null store.
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        // Has to follow listen(), because the client is configured with the gateway's origin. The
        // cookie file goes into the temporary preferences folder, so runs do not share a session.
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{gateway.origin(), prefs.dir.filePath(".cookies")});
        store->gatewayClient().init();
        // Signs in by setting the state directly. No login request is made, so the request counts
        // in the tests hold only what the controllers sent.
        store->authStateProvider.set(QJsonObject{{"id", "7"}, {"username", "demo"}});
    }
    // The destructor's body runs before the members are destroyed, so the gateway can still answer
    // while open requests finish.
    ~Fixture() { QVERIFY(waitForRequestsSettled(store->gatewayClient())); }
    Q_DISABLE_COPY_MOVE(Fixture)

    [[nodiscard]] QList<RecordedRequest> listRequests() const { return gateway.requests("GET", u"/api/me/feedback"_s); }

    // Order matters: the store is built from the gateway and the preferences, and being declared
    // last it is destroyed before either.
    ScriptedGateway gateway;
    TempPreferences prefs;
    std::unique_ptr<SessionStore> store;
};

// Gives the ids in the order of the list, so a failed comparison prints both lists. A record
// without an id shows up as an empty string.
QStringList ids(const FeedbackController &controller)
{
    QStringList out;
    for (const QJsonObject &r : controller.items())
        out.append(r.value("id").toString());
    return out;
}

} // namespace

// Each case makes its Fixture first and its controller second, so the controller is destroyed
// before the store it refers to. Replies are scripted before the call that asks for them, and a
// new script for the same route serves the requests that follow.
class FeedbackControllerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageThreeOfThreeWithoutTotalPages()
    {
        Fixture f;
        f.gateway.on("GET", u"/api/me/feedback"_s, ScriptedReply::json(200, page({record("1")}, 3)));
        FeedbackController controller(*f.store);
        controller.start();
        // Both conditions are needed: loading() can be false with no answer accepted, as the case
        // with another user shows.
        QTRY_VERIFY(controller.answered() && !controller.loading());
        controller.stepPage(1);
        // Counts on stepPage() raising loading() before it returns; otherwise the wait would pass
        // at once on the previous page's state.
        QTRY_VERIFY(!controller.loading());
        // The third page's answer has no "total_pages": the page stands in for the total.
        f.gateway.on("GET", u"/api/me/feedback"_s, ScriptedReply::json(200, page({record("3")})));
        controller.stepPage(1);
        QTRY_VERIFY(!controller.loading());
        QCOMPARE(controller.page(), 3);
        QCOMPARE(controller.totalPages(), 3);
        controller.stepPage(1); // "下一页" is disabled on screen; asked anyway, nothing is sent
        // The three requests are start() for page 1 and the two steps to pages 2 and 3; the step
        // past the end adds none.
        QCOMPARE(f.listRequests().size(), 3);
        QCOMPARE(f.listRequests().last().query.queryItemValue("page"), u"3"_s);
    }

    void emptyListsWithAndWithoutAFilter_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("no filter") << QString() << QString() << false;
        // U+3000 is the full-width space. trimmed() strips it like any other white space, so this
        // keyword ends up empty.
        QTest::newRow("a keyword of spaces is no filter") << u"  \u3000"_s << QString() << false;
        QTest::newRow("a status") << QString() << u"closed"_s << true;
        QTest::newRow("a keyword") << u"画廊"_s << QString() << true;
    }

    void emptyListsWithAndWithoutAFilter()
    {
        QFETCH(QString, search);
        QFETCH(QString, status);
        QFETCH(bool, filtered);
        Fixture f;
        // An empty list still reports one page, so a missing total plays no part in this case.
        f.gateway.on("GET", u"/api/me/feedback"_s, ScriptedReply::json(200, page({}, 1)));
        FeedbackController controller(*f.store);
        controller.setSearchText(search);
        // Each row loads by one route: those without a status submit the keyword, the other
        // chooses the status chip with no keyword set.
        if (status.isEmpty())
            controller.submitSearch();
        else
            controller.toggleStatus(status);
        QTRY_VERIFY(controller.answered() && !controller.loading());
        QVERIFY(controller.items().isEmpty());
        QCOMPARE(controller.filtered(), filtered);
        // A blank keyword has to be absent from the query, not sent as an empty value.
        QCOMPARE(f.listRequests().last().query.hasQueryItem("keyword"), !search.trimmed().isEmpty());
    }

    void theSelectedChipAgainClearsItsFilter()
    {
        Fixture f;
        // Four pages, so that the step to page 2 below is allowed and the return to page 1 can be
        // seen.
        f.gateway.on("GET", u"/api/me/feedback"_s, ScriptedReply::json(200, page({record("1")}, 4)));
        FeedbackController controller(*f.store);
        controller.toggleStatus(u"resolved"_s);
        QTRY_VERIFY(!controller.loading());
        controller.stepPage(1);
        QTRY_VERIFY(!controller.loading());
        controller.toggleStatus(u"resolved"_s);
        QTRY_VERIFY(!controller.loading());
        QCOMPARE(controller.statusFilter(), QString());
        QCOMPARE(controller.page(), 1);
        // Comparing the whole query shows that the status key is gone, not merely empty, and that
        // the page went back from 2 to 1.
        QCOMPARE(f.listRequests().last().query.query(), u"page=1&page_size=30"_s);
    }

    void anOlderAnswerNeverReplacesANewerOne()
    {
        Fixture f;
        // The first load is slow and a filter is chosen meanwhile: the slow answer, for no filter,
        // is never shown, and one more load follows with the filter.
        f.gateway.on("GET", u"/api/me/feedback"_s, [](const RecordedRequest &request) {
            // The reply depends on the query: without a type it takes 300 ms, with one it is
            // immediate. If both requests were open together, the stale one would arrive last.
            const bool filtered = request.query.hasQueryItem("type");
            return ScriptedReply::json(200, page({record(filtered ? "wish" : "stale")}, 1)).withDelay(filtered ? 0 : 300);
        });
        FeedbackController controller(*f.store);
        controller.start();
        // Waits until the first request has reached the gateway; a filter chosen earlier could
        // have gone out with that first load.
        QTRY_COMPARE(f.listRequests().size(), 1);
        controller.toggleType(u"wish"_s);
        QTRY_VERIFY_WITH_TIMEOUT(controller.answered() && !controller.loading(), 5000);
        QCOMPARE(ids(controller), QStringList{"wish"});
        // One request for the start and one for the filter chosen during it.
        QCOMPARE(f.listRequests().size(), 2);
        QCOMPARE(f.listRequests().last().query.queryItemValue("type"), u"wish"_s);
    }

    void anAnswerForAnotherUserIsDropped()
    {
        Fixture f;
        // The delay leaves time to change the user while the request is still open.
        f.gateway.on("GET", u"/api/me/feedback"_s, ScriptedReply::json(200, page({record("1")}, 1)).withDelay(200));
        FeedbackController controller(*f.store);
        QSignalSpy changes(&controller, &FeedbackController::changed);
        controller.start();
        QTRY_COMPARE(f.listRequests().size(), 1);
        f.store->authStateProvider.set(QJsonObject{{"id", "8"}, {"username", "other"}});
        // Dropping the answer must still end the loading state, or the screen would stay busy.
        QTRY_VERIFY_WITH_TIMEOUT(!controller.loading(), 5000);
        QVERIFY(controller.items().isEmpty());
        // A dropped answer does not count as one, so the empty list is not mistaken for the new
        // user's result.
        QVERIFY(!controller.answered());
    }

    void aFailureShowsTheErrorAndRetriesTheSamePage()
    {
        Fixture f;
        f.gateway.on("GET", u"/api/me/feedback"_s, ScriptedReply::json(200, page({record("1")}, 2)));
        FeedbackController controller(*f.store);
        controller.start();
        QTRY_VERIFY(controller.answered() && !controller.loading());
        // Replaces the scripted reply, so page 1 succeeds and the step to page 2 fails.
        f.gateway.on("GET", u"/api/me/feedback"_s, ScriptedReply::json(503, QJsonObject{{"detail", u"维护中"_s}}));
        controller.stepPage(1);
        QTRY_VERIFY(!controller.loading());
        QCOMPARE(controller.error().value_or(QString()), u"维护中"_s);
        // The records of page 1 are cleared on failure; kept, they would appear under page 2.
        QVERIFY(controller.items().isEmpty());
        f.gateway.on("GET", u"/api/me/feedback"_s, ScriptedReply::json(200, page({record("2")}, 2)));
        blockingWait(controller.reload());
        // The failed step had already moved to page 2, and reload() asks for that page again
        // instead of starting over at 1.
        QCOMPARE(controller.page(), 2);
        QCOMPARE(f.listRequests().last().query.queryItemValue("page"), u"2"_s);
        QVERIFY(!controller.error());
        QCOMPARE(ids(controller), QStringList{"2"});
    }

    void detailFallsBackToTheCard_data()
    {
        QTest::addColumn<QJsonObject>("card");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<int>("requests");
        // The id holds a slash on purpose, so the path check at the end of the test can see how it
        // is encoded.
        QTest::newRow("fetched") << record("a/b", u"旧"_s) << 200 << u"新"_s << 1;
        QTest::newRow("failure: the card's copy") << record("a/b", u"旧"_s) << 500 << u"旧"_s << 1;
        QTest::newRow("no id: nothing asked") << QJsonObject{{"title", u"旧"_s}} << 200 << u"旧"_s << 0;
    }

    void detailFallsBackToTheCard()
    {
        QFETCH(QJsonObject, card);
        QFETCH(int, status);
        QFETCH(QString, expectedTitle);
        QFETCH(int, requests);
        Fixture f;
        // The failing row carries the new title too, so seeing the old one proves that the body of
        // a failed answer is not used.
        f.gateway.on("GET", u"/api/me/feedback/*"_s,
                     ScriptedReply::json(status, QJsonObject{{"item", record("a/b", u"新"_s)}}));
        FeedbackController controller(*f.store);
        const std::optional<QJsonObject> shown = blockingWait(controller.detailOf(card));
        QVERIFY(shown);
        QCOMPARE(shown->value("title").toString(), expectedTitle);
        QCOMPARE(f.gateway.requests().size(), requests);
        // The slash has to travel as %2F. Sent bare, the id would become two path segments, "a"
        // and "b", and name a different resource.
        if (requests)
            QCOMPARE(f.gateway.requests().first().rawPath, QByteArray("/api/me/feedback/a%2Fb"));
    }

    void composeChecksSendNothing_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("notice");
        // Lengths count after trimming: this title is three characters as typed but one without
        // its spaces, under the minimum of two.
        QTest::newRow("one-character title") << u" 题 "_s << u"内容足够"_s << u"标题至少 2 个字"_s;
        // Six characters as typed, counting the spaces and the line break, but two after trimming,
        // under the minimum of three.
        QTest::newRow("two characters of content after trimming") << u"标题"_s << u"  短文\n "_s << u"内容至少 3 个字"_s;
    }

    void composeChecksSendNothing()
    {
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(QString, notice);
        Fixture f;
        FeedbackComposeController compose(*f.store, u"wish"_s);
        QSignalSpy notices(&compose, &FeedbackComposeController::notice);
        blockingWait(compose.submit(title, content));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), notice);
        QVERIFY(f.gateway.requests().isEmpty());
        // A refused submission must leave the guard open, or the corrected text could not be sent.
        QVERIFY(!compose.submitting());
    }

    void aDoublePressSendsOnce()
    {
        Fixture f;
        // The delay keeps the first request open while the other two presses arrive.
        f.gateway.on("POST", u"/api/me/feedback"_s,
                     ScriptedReply::json(200, QJsonObject{{"item", record("9")}}).withDelay(150));
        FeedbackComposeController compose(*f.store, u"feedback"_s);
        compose.setCategory(u"gallery"_s);
        QSignalSpy submitted(&compose, &FeedbackComposeController::submitted);
        compose.submit(u" 标题 "_s, u" 内容三 "_s);
        // Checked without running the event loop: the guard has to be up by the time submit()
        // returns, since the next press may follow at once.
        QVERIFY(compose.submitting());
        compose.submit(u"标题"_s, u"内容三"_s);
        compose.submit(u"标题"_s, u"内容三"_s);
        QTRY_COMPARE(submitted.size(), 1);
        QVERIFY(!compose.submitting());
        QCOMPARE(f.gateway.requests("POST", u"/api/me/feedback"_s).size(), 1);
        // Compared byte for byte, so the key order counts too; a QJsonObject would write its keys
        // sorted, with "category" first. The texts arrive without the spaces of the first call.
        QCOMPARE(f.gateway.requests().first().body,
                 QByteArray(R"({"type":"feedback","category":"gallery","title":"标题","content":"内容三"})"));
    }

    void aFailureReleasesTheGuard()
    {
        Fixture f;
        // The replies are served in order: the first submission gets the 500, the second the 200.
        f.gateway.onSequence("POST", u"/api/me/feedback"_s,
                             {ScriptedReply::json(500, QJsonObject{{"detail", u"数据库忙"_s}}),
                              ScriptedReply::json(200, QJsonObject{{"item", record("9")}})});
        FeedbackComposeController compose(*f.store, u"feedback"_s);
        QSignalSpy notices(&compose, &FeedbackComposeController::notice);
        QSignalSpy submitted(&compose, &FeedbackComposeController::submitted);
        blockingWait(compose.submit(u"标题"_s, u"内容三"_s));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), u"数据库忙"_s);
        // The failure has to lower the guard; otherwise the second submit() would be ignored like
        // a double press, and one request would be counted instead of two.
        QVERIFY(!compose.submitting());
        blockingWait(compose.submit(u"标题"_s, u"内容三"_s));
        QCOMPARE(submitted.size(), 1);
        QCOMPARE(f.gateway.requests().size(), 2);
    }

    void aSubmissionAnsweredAfterSignOutIsDropped()
    {
        Fixture f;
        f.gateway.on("POST", u"/api/me/feedback"_s,
                     ScriptedReply::json(200, QJsonObject{{"item", record("9")}}).withDelay(150));
        FeedbackComposeController compose(*f.store, u"feedback"_s);
        QSignalSpy submitted(&compose, &FeedbackComposeController::submitted);
        compose.submit(u"标题"_s, u"内容三"_s);
        // Signs the user out while the answer is still 150 ms away.
        f.store->authStateProvider.set(std::nullopt);
        QTRY_VERIFY(!compose.submitting());
        // The gateway accepted the submission, yet no signal is given, because the session that
        // asked has ended. The guard is released all the same.
        QCOMPARE(submitted.size(), 0);
    }
};

QTEST_MAIN(FeedbackControllerTest)
#include "tst_feedback_controller.moc"
