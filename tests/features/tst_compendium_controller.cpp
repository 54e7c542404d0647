// The history screen's logic against the scripted gateway: the requests a load sends, paging and
// the collapse of loads, the search delay, removals that only hide what the gateway confirmed gone,
// and the retry, share and publish operations with their notices.

#include "blocking_wait.h"
#include "compendium_controller.h"
#include "gateway_client.h"
#include "history_records.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "ui_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Runs a CompendiumController without any screen and checks the requests it sends, the state it
// keeps and the notices it emits. A Fixture signs a user in over a scripted gateway; a test
// registers answers, calls the controller, waits with blockingWait() or by polling loading(), and
// then compares. Registering a new answer for a path changes what the next load receives, so the
// order of serve() and the controller call matters. Request counts are totals since the Fixture
// was made, the first load included. The declaration here lets a scripted reply be a column of
// test data.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Builds a history record as the gateway would list it. An empty id leaves the key out altogether,
// which is how the tests make records that cannot be deleted, retried or shared by id.
QJsonObject record(const QString &id, const QString &status, const QString &prompt = u"海边的灯塔"_s)
{
    QJsonObject r{{"status", status}, {"prompt", prompt}, {"action", "generate"},
                  {"created_at", "2026-12-01T08:00:00Z"}};
    if (!id.isEmpty())
        r.insert("id", id);
    // A record gets a picture address only when it succeeded; a failed one has no "url", which the
    // share test relies on.
    if (status == u"success"_s)
        r.insert("url", u"/files/%1.png"_s.arg(id));
    return r;
}

// Totals that are not given are left out of the answer instead of being sent as 0, so a test can
// see what the controller falls back to.
QJsonObject page(const QList<QJsonObject> &records, std::optional<int> total = std::nullopt,
                 std::optional<int> totalPages = std::nullopt)
{
    QJsonArray items;
    for (const QJsonObject &r : records)
        items.append(r);
    QJsonObject answer{{"items", items}};
    if (total)
        answer.insert("total", *total);
    if (totalPages)
        answer.insert("total_pages", QString::number(*totalPages)); // numbers may come as text
    return answer;
}

// Used both as the retention summary and as the quota summary. Its numbers are not 0, so it can be
// told apart from zeroQuotaSummary().
const QJsonObject kRetention{{"generate", QJsonObject{{"remaining", 290}, {"total", 400}, {"used", 110}}},
                             {"edit", QJsonObject{{"remaining", 40}, {"total", 50}, {"used", 10}}}};

/// A share channel that answers as told and remembers what it was asked.
class RecordingChannel final : public DownloadsChannel
{
public:
    // The list belongs to the test and must outlive the channel; the share test therefore declares
    // it before its Fixture.
    explicit RecordingChannel(QStringList *calls, bool answer) : m_calls(calls), m_answer(answer) {}
    // Notes one entry of the form method:subject, for example "shareText:分享图片链接". The parameters
    // are taken by value, so the coroutine has its own copies.
    QCoro::Task<bool> invoke(QString method, QVariantMap arguments) override
    {
        m_calls->append(method + u":"_s + arguments.value(u"subject"_s).toString());
        co_return m_answer;
    }

private:
    QStringList *m_calls;
    bool m_answer;
};

/// A signed-in user's session over the scripted gateway, and a controller on it.
struct Fixture
{
    // Without a stored page size nothing is written to the preferences, which is the state of a
    // first start.
    explicit Fixture(std::unique_ptr<DownloadsChannel> channel = {}, std::optional<QJsonValue> storedPageSize = {})
    {
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        // Written before the controller is built, because its page size is checked right after
        // construction.
        if (storedPageSize)
            (void)prefs.store->setValue(u"history_page_size"_s, *storedPageSize);
        // The origin is valid only once the gateway listens. The cookie file lies in the temporary
        // preferences folder, so each Fixture starts without a session on disk.
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{gateway.origin(), prefs.dir.filePath(".cookies")});
        store->gatewayClient().init();
        // User 7 is signed in before the controller exists; answerForAnotherUserIsDropped() later
        // switches to user 8.
        store->authStateProvider.set(QJsonObject{{"id", "7"}, {"username", "demo"}});
        auto *timer = new QTimer;
        // This is the search delay. The waits of 30 and 40 ms in
        // threeQuickKeystrokesSendOneRequest() are chosen to stay below it, so changing it means
        // changing them.
        timer->setInterval(80);
        controller = std::make_unique<CompendiumController>(*store, std::move(channel), timer);
    }

    void serve(const QJsonObject &answer, int delayMs = 0)
    {
        // A later call takes the place of the earlier answer; tests use this to change the page
        // between two loads.
        gateway.on("GET", u"/api/images/history"_s, ScriptedReply::json(200, answer).withDelay(delayMs));
    }

    /// Loads the first page and waits for it.
    void load(const QJsonObject &answer)
    {
        serve(answer);
        // This sends one request, so counts in tests that use load() start at 1.
        blockingWait(controller->refresh());
    }

    [[nodiscard]] QList<RecordedRequest> historyRequests() const
    {
        return gateway.requests("GET", u"/api/images/history"_s);
    }

    [[nodiscard]] QStringList visibleKeys() const
    {
        // Uses the same key as the controller's hidden list, which also covers records without an
        // id.
        QStringList keys;
        for (const QJsonObject &r : controller->visibleItems())
            keys.append(_historyKey(r));
        return keys;
    }

    // The controller is destroyed first, then the store, the preferences and the gateway, so each
    // goes before what it was built on.
    ScriptedGateway gateway;
    TempPreferences prefs;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<CompendiumController> controller;
};

QString target(const RecordedRequest &request)
{
    // The query stays percent-encoded, so a comparison covers the encoding and the order of the
    // parameters as well as their values.
    return QString::fromUtf8(request.rawPath) + u"?"_s + request.query.query(QUrl::FullyEncoded);
}

} // namespace

class CompendiumControllerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void requestFollowsSearchFiltersAndPageSize_data()
    {
        QTest::addColumn<QJsonValue>("storedSize");
        QTest::addColumn<int>("pageSize");
        QTest::newRow("stored 30") << QJsonValue(30) << 30;
        // 25 is not one of the sizes on offer, so the default of 10 applies; the next row shows
        // that a size stored as text is still read.
        QTest::newRow("stored 25 is ignored") << QJsonValue(25) << 10;
        QTest::newRow("stored as text") << QJsonValue(u"50"_s) << 50;
        QTest::newRow("nothing stored") << QJsonValue() << 10;
    }

    void requestFollowsSearchFiltersAndPageSize()
    {
        QFETCH(QJsonValue, storedSize);
        QFETCH(int, pageSize);
        // The row without a stored value arrives as a JSON null and becomes an absent option, so
        // the preferences stay empty instead of holding a null.
        Fixture f({}, storedSize.isUndefined() || storedSize.isNull() ? std::nullopt : std::optional(storedSize));
        QCOMPARE(f.controller->pageSize(), pageSize);
        f.serve(page({record(u"1"_s, u"success"_s)}, 1, 1));
        f.controller->start();
        f.controller->start(); // once only
        QTRY_VERIFY(!f.controller->loading());
        QCOMPARE(f.historyRequests().size(), 1);
        const QString size = QString::number(pageSize);
        QCOMPARE(target(f.historyRequests().last()), u"/api/images/history?page=1&page_size="_s + size);

        // Each change has to set loading() at once: the polling check passes immediately while it
        // is false, and the next change would then come before the load.
        f.controller->submitSearch(u"  红猫 "_s);
        QTRY_VERIFY(!f.controller->loading());
        f.controller->setStatusFilter(u"failed"_s);
        QTRY_VERIFY(!f.controller->loading());
        f.controller->setActionFilter(u"edit"_s);
        QTRY_VERIFY(!f.controller->loading());
        // One request for start() and one each for the search, the status and the action.
        QCOMPARE(f.historyRequests().size(), 4);
        // The keyword is trimmed to 红猫, encoded as %E7%BA%A2%E7%8C%AB, and sent under three names.
        // The action comes before the status although the status was set first, so the order does
        // not depend on the order of the calls.
        QCOMPARE(target(f.historyRequests().last()),
                 u"/api/images/history?page=1&page_size="_s + size +
                     u"&keyword=%E7%BA%A2%E7%8C%AB&q=%E7%BA%A2%E7%8C%AB&query=%E7%BA%A2%E7%8C%AB&action=edit&status=failed"_s);
        // The same filter again loads nothing.
        f.controller->setActionFilter(u"edit"_s);
        QCOMPARE(f.historyRequests().size(), 4);
    }

    void totalsPagingAndFailures()
    {
        Fixture f;
        // Two records with a total of 42 show that the totals are taken from the answer and not
        // counted. The failed count below is counted from the records at hand.
        f.load(page({record(u"1"_s, u"success"_s), record(u"2"_s, u"failed"_s)}, 42, 5));
        QCOMPARE(f.controller->total(), 42);
        QCOMPARE(f.controller->totalPages(), 5);
        QVERIFY(f.controller->hasMore());
        QCOMPARE(f.controller->visibleFailedCount(), 1);

        // An answer without totals: the records received and the page asked for.
        f.serve(page({record(u"9"_s, u"success"_s)}));
        // Created after the first load, so it counts only what goToPage() emits.
        QSignalSpy scrolls(f.controller.get(), &CompendiumController::scrollToTopRequested);
        f.controller->goToPage(3);
        QCOMPARE(scrolls.size(), 1);
        QTRY_VERIFY(!f.controller->loading());
        // With no totals in the answer, the one record received gives a total of 1, and page 3,
        // the page asked for, becomes the last page. hasMore() is therefore false.
        QCOMPARE(f.controller->total(), 1);
        QCOMPARE(f.controller->totalPages(), 3);
        QVERIFY(!f.controller->hasMore());
        QCOMPARE(f.controller->loadedPage(), 3);

        // Clamped to the pages there are; the page at hand is not loaded again.
        f.controller->goToPage(9);
        QCOMPARE(f.historyRequests().size(), 2);

        // A failed load keeps the records, goes back to the page last loaded, and says why.
        f.gateway.on("GET", u"/api/images/history"_s,
                     ScriptedReply::json(503, QJsonObject{{"detail", "服务维护中"}}));
        f.controller->goToPage(1);
        QTRY_VERIFY(!f.controller->loading());
        // Page 1 was asked for but never arrived, so the number returns to 3 and matches the
        // record still shown.
        QCOMPARE(f.controller->page(), 3);
        QVERIFY(f.controller->error());
        QCOMPARE(f.visibleKeys(), QStringList{u"9"_s});

        // A new page size is stored and starts at page 1.
        f.serve(page({}, 0, 1));
        f.controller->setPageSize(20);
        QTRY_VERIFY(!f.controller->loading());
        QCOMPARE(f.prefs.store->value(u"history_page_size"_s).toInt(), 20);
        // Page 3 was loaded before; a different size cuts the history into other pages, so the old
        // page number no longer applies.
        QCOMPARE(target(f.historyRequests().last()), u"/api/images/history?page=1&page_size=20"_s);
        f.controller->setPageSize(25); // not a choice
        QCOMPARE(f.controller->pageSize(), 20);
    }

    void threeQuickKeystrokesSendOneRequest()
    {
        Fixture f;
        f.serve(page({}, 0, 1));
        // The timer would fire 80 ms after this first key. The changes at about 30 and 60 ms each
        // start it again, so the request is due at about 140 ms, and the check at about 100 ms
        // still finds none.
        f.controller->setSearchText(u"猫"_s);
        QTest::qWait(30);
        f.controller->setSearchText(u"猫 "_s); // the same once trimmed: the timer runs on
        f.controller->setSearchText(u"猫咪"_s);
        QTest::qWait(30);
        f.controller->setSearchText(u"猫咪在"_s);
        QVERIFY(f.controller->searchPending());
        QTest::qWait(40);
        QCOMPARE(f.historyRequests().size(), 0);
        QTRY_COMPARE(f.historyRequests().size(), 1);
        QCOMPARE(f.historyRequests().first().query.queryItemValue(u"keyword"_s, QUrl::FullyDecoded), u"猫咪在"_s);
        // Nearly two search delays more, so a second request from a timer left running would show
        // up.
        QTest::qWait(150);
        QCOMPARE(f.historyRequests().size(), 1);
    }

    void loadsDuringALoadCollapseIntoOne()
    {
        Fixture f;
        // The first answer is held back for 150 ms so that the calls below fall into a running
        // load; the second has different content, which tells which answer was kept.
        f.gateway.onSequence("GET", u"/api/images/history"_s,
                             {ScriptedReply::json(200, page({record(u"old"_s, u"success"_s)}, 1, 1)).withDelay(150),
                              ScriptedReply::json(200, page({record(u"new"_s, u"success"_s)}, 1, 1))});
        f.controller->start();
        QVERIFY(f.controller->loading());
        // The tasks are held but not waited for, so both calls and goToPage() are made while the
        // first load is still under way. Three further wishes then end in one further request.
        QCoro::Task<void> second = f.controller->refresh();
        QCoro::Task<void> third = f.controller->refresh();
        f.controller->goToPage(1);
        // Both conditions are needed: the number of requests alone is reached before the second
        // answer has been taken in.
        QTRY_VERIFY_WITH_TIMEOUT(f.historyRequests().size() == 2 && !f.controller->loading(), 3000);
        QTest::qWait(100);
        QCOMPARE(f.historyRequests().size(), 2);
        // The first answer was overtaken and dropped.
        QCOMPARE(f.visibleKeys(), QStringList{u"new"_s});
    }

    void answerForAnotherUserIsDropped()
    {
        Fixture f;
        // The 120 ms delay keeps the answer on its way while the user changes from 7 to 8.
        f.serve(page({record(u"1"_s, u"success"_s)}, 1, 1), 120);
        f.controller->start();
        f.store->authStateProvider.set(QJsonObject{{"id", "8"}});
        // Loading has to end even though the answer is dropped; otherwise the screen would stay
        // busy.
        QTRY_VERIFY(!f.controller->loading());
        QVERIFY(f.controller->visibleItems().isEmpty());
    }

    void deleteHidesOnlyWhatTheGatewayConfirmed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("removed");
        QTest::newRow("200 with a retention summary") << 200 << true;
        QTest::newRow("204 without body") << 204 << true;
        // A record the gateway no longer knows is as good as deleted, so 404 counts as removed,
        // unlike 403 and 500.
        QTest::newRow("404 already gone") << 404 << true;
        QTest::newRow("500 refused") << 500 << false;
        QTest::newRow("403 refused") << 403 << false;
    }

    void deleteHidesOnlyWhatTheGatewayConfirmed()
    {
        QFETCH(int, status);
        QFETCH(bool, removed);
        Fixture f;
        // The slash in the first id tests how an id is put into a path.
        f.load(page({record(u"a/1"_s, u"success"_s), record(u"b"_s, u"success"_s)}, 2, 1));
        const QJsonObject answer = status == 200 ? QJsonObject{{"ok", true}, {"history_retention_quota_summary", kRetention}}
                                                 : QJsonObject{{"detail", "存储暂时不可用"}};
        f.gateway.on("DELETE", u"/api/images/history/*"_s,
                     status == 204 ? ScriptedReply::empty(204) : ScriptedReply::json(status, answer));
        // This page lacks a/1 on purpose. After a confirmed removal it is what the second load
        // brings; after a refusal a/1 must still be visible, which shows that the page was not
        // read again.
        f.serve(page({record(u"b"_s, u"success"_s)}, 1, 1));
        QSignalSpy centre(f.controller.get(), &CompendiumController::centerNotice);
        QSignalSpy failure(f.controller.get(), &CompendiumController::failureNotice);

        blockingWait(f.controller->deleteItem(f.controller->visibleItems().first()));

        const QList<RecordedRequest> deletes = f.gateway.requests("DELETE", u"/api/images/history/a/1"_s);
        QCOMPARE(deletes.size(), 1);
        // The slash is sent as %2F. Left as it is, it would split the id into two path segments
        // and address something else.
        QCOMPARE(deletes.first().rawPath, QByteArray("/api/images/history/a%2F1")); // one path segment
        QVERIFY(!f.controller->isDeleting(u"a/1"_s));
        // The hidden keys are also kept in the preferences, so they are compared there as well as
        // in the controller.
        const QStringList stored = f.prefs.store->value(u"hidden_history_items"_s).toVariant().toStringList();
        if (removed) {
            QCOMPARE(centre.size(), 1);
            QCOMPARE(centre.first().first().toString(), u"图片记录已清理"_s);
            QVERIFY(failure.isEmpty());
            QVERIFY(f.controller->hiddenKeys().contains(u"a/1"_s));
            QCOMPARE(stored, QStringList{u"a/1"_s});
            QCOMPARE(f.historyRequests().size(), 2); // the page is read again
            QCOMPARE(f.visibleKeys(), QStringList{u"b"_s});
            // Of the confirmed cases only the 200 answer carries a summary; the 204 and 404 rows
            // have nothing to store.
            if (status == 200)
                QCOMPARE(f.store->historyRetentionProvider.value(), kRetention);
        } else {
            // The gateway keeps the record, so this device keeps showing it.
            QVERIFY(centre.isEmpty());
            QCOMPARE(failure.size(), 1);
            QVERIFY2(failure.first().first().toString().contains(u"存储暂时不可用"_s),
                     qPrintable(failure.first().first().toString()));
            QVERIFY(f.controller->hiddenKeys().isEmpty());
            QVERIFY(stored.isEmpty());
            QCOMPARE(f.visibleKeys(), (QStringList{u"a/1"_s, u"b"_s}));
            QCOMPARE(f.controller->total(), 2);
        }
    }

    void batchRemovalReportsWhatStayed()
    {
        Fixture f;
        // Without an id there is nothing to ask the gateway to delete; this record can only be
        // hidden on the device.
        QJsonObject noId = record(QString(), u"failed"_s, u"没有编号"_s);
        f.load(page({record(u"ok"_s, u"success"_s), record(u"f1"_s, u"failed"_s), record(u"f2"_s, u"failed"_s),
                     record(u"f3"_s, u"failed"_s), noId},
                    5, 1));
        QCOMPARE(f.controller->visibleFailedCount(), 4);
        f.gateway.on("DELETE", u"/api/images/history/*"_s, ScriptedReply::json(200, QJsonObject{}));
        // The answer for f2 takes precedence over the wildcard above, so f1 and f3 are deleted and
        // f2 is refused.
        f.gateway.on("DELETE", u"/api/images/history/f2"_s,
                     ScriptedReply::json(500, QJsonObject{{"detail", "存储暂时不可用"}}));
        f.serve(page({record(u"ok"_s, u"success"_s), record(u"f2"_s, u"failed"_s)}, 2, 1));
        QSignalSpy centre(f.controller.get(), &CompendiumController::centerNotice);
        QSignalSpy failure(f.controller.get(), &CompendiumController::failureNotice);

        // Not waited for yet: the flag has to be set before the call first suspends, so that the
        // next line can see it and the second call is turned away.
        QCoro::Task<void> running = f.controller->deleteFailedItems();
        QVERIFY(f.controller->deletingFailed());
        blockingWait(f.controller->deleteFailedItems()); // ignored while running
        blockingWait(std::move(running));

        QVERIFY(!f.controller->deletingFailed());
        int deletes = 0;
        // The list holds requests of every method, so the deletions are counted by hand; each
        // match adds 1.
        for (const RecordedRequest &r : f.gateway.requests())
            deletes += r.method == "DELETE";
        QCOMPARE(deletes, 3); // the record without id never reaches the gateway
        QCOMPARE(centre.size(), 1);
        // The three are f1, f3 and the record without an id, which counts as cleared because it is
        // hidden here. f2 alone makes up the failure notice.
        QCOMPARE(centre.first().first().toString(), u"已清理 3 条失败记录"_s);
        QCOMPARE(failure.size(), 1);
        QVERIFY(failure.first().first().toString().startsWith(u"有 1 条记录未能删除："_s));
        QVERIFY(failure.first().first().toString().contains(u"存储暂时不可用"_s));
        QVERIFY(!f.controller->hiddenKeys().contains(u"f2"_s));
        // This record has no id, so it is hidden under the key that _historyKey() derives for it.
        QVERIFY(f.controller->hiddenKeys().contains(_historyKey(noId)));
        QCOMPARE(f.visibleKeys(), (QStringList{u"ok"_s, u"f2"_s}));
    }

    void removingTheLastRecordOfTheLastPageGoesBack()
    {
        Fixture f;
        // The same answer serves pages 1 and 2, so record 11 is also the only one on page 2.
        f.serve(page({record(u"11"_s, u"failed"_s)}, 11, 2));
        f.controller->start();
        QTRY_VERIFY(!f.controller->loading());
        f.controller->goToPage(2);
        QTRY_VERIFY(!f.controller->loading());
        QCOMPARE(f.controller->page(), 2);
        f.gateway.on("DELETE", u"/api/images/history/11"_s, ScriptedReply::empty(204));
        // After the removal the gateway has ten records on a single page, so page 2 no longer
        // exists and the controller must end on page 1.
        f.serve(page({record(u"1"_s, u"success"_s)}, 10, 1));
        blockingWait(f.controller->deleteItem(f.controller->visibleItems().first()));
        QCOMPARE(f.controller->page(), 1);
        QCOMPARE(f.historyRequests().last().query.queryItemValue(u"page"_s), u"1"_s);
    }

    void retryMessages_data()
    {
        QTest::addColumn<QJsonObject>("failed");
        // The reply is part of the row, so each case brings the gateway's answer along with the
        // notice expected for it.
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("centre");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("reloads");
        // The prompt is empty but a revised one is there; the retry must go ahead with that
        // instead of reporting a missing prompt.
        QJsonObject withRevised = record(u"r1"_s, u"failed"_s, QString());
        withRevised.insert("revised_prompt", "修订后的提示词");
        const QJsonObject updated{{"id", "r1"}, {"status", "success"}, {"url", "/files/r1.png"}};
        QTest::newRow("updated record")
            << withRevised
            << ScriptedReply::json(200, QJsonObject{{"history_item", updated},
                                                    {"quota_summary", kRetention},
                                                    {"history_retention_quota_summary", kRetention}})
            << u"已重新生成"_s << QString() << false;
        // The number in the notice is the length of "errors", here 2. As the answer brings no
        // record, the page has to be read again.
        QTest::newRow("two errors, no record, no quota")
            << record(u"r1"_s, u"failed"_s)
            << ScriptedReply::json(200, QJsonObject{{"errors", QJsonArray{"a", "b"}}})
            << u"已重新生成，另有 2 次未完成"_s << QString() << true;
        // A prompt of blanks counts as none. The 500 reply is there so that a request sent by
        // mistake would give a different message from the one expected.
        QTest::newRow("no prompt") << record(u"r1"_s, u"failed"_s, u"  "_s) << ScriptedReply::empty(500) << QString()
                                   << u"这条失败记录没有可重试的提示词。"_s << false;
        QTest::newRow("no id") << record(QString(), u"failed"_s) << ScriptedReply::empty(500) << QString()
                               << u"这条失败记录缺少历史 ID，无法重试。"_s << false;
        QTest::newRow("gateway failure") << record(u"r1"_s, u"failed"_s)
                                         << ScriptedReply::json(402, QJsonObject{{"detail", "生图额度已用完"}})
                                         << QString() << u"生图额度已用完"_s << false;
    }

    void retryMessages()
    {
        QFETCH(QJsonObject, failed);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, centre);
        QFETCH(QString, failure);
        QFETCH(bool, reloads);
        Fixture f;
        // Set to known values first, so that the checks below can tell a quota left alone from one
        // that was reset.
        f.store->energyProvider.set(kRetention);
        // The failed record must be on the loaded page for the updated one to take its place
        // there.
        f.load(page({failed}, 1, 1));
        f.gateway.on("POST", u"/api/images/history/r1/retry"_s, reply);
        QSignalSpy centres(f.controller.get(), &CompendiumController::centerNotice);
        QSignalSpy failures(f.controller.get(), &CompendiumController::failureNotice);
        blockingWait(f.controller->retryFailedGenerate(failed));
        QVERIFY(!f.controller->isRetrying(_historyKey(failed)));
        // A row with a centre text expects success; a row without one expects a failure notice.
        if (!centre.isEmpty()) {
            QCOMPARE(centres.size(), 1);
            QCOMPARE(centres.first().first().toString(), centre);
            // The first request comes from load(); a second is expected only when the answer
            // brought no record to put in place.
            QCOMPARE(f.historyRequests().size(), reloads ? 2 : 1);
            if (!reloads) {
                // The record was replaced in the list without a reload, so it now has the picture
                // address from the answer.
                QCOMPARE(f.controller->items().first().value("url").toString(), u"/files/r1.png"_s);
                QCOMPARE(f.store->energyProvider.value(), kRetention);
            } else {
                // Without "quota_summary" every quota reads 0 until the next refresh.
                QCOMPARE(f.store->energyProvider.value(), zeroQuotaSummary());
            }
        } else {
            QCOMPARE(failures.size(), 1);
            QVERIFY2(failures.first().first().toString().contains(failure),
                     qPrintable(failures.first().first().toString()));
            // A retry that failed or was never sent must leave the quota as it was.
            QCOMPARE(f.store->energyProvider.value(), kRetention);
        }
    }

    void shareCopiesTheLinkAndAsksTheHost_data()
    {
        QTest::addColumn<bool>("withChannel");
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("no host channel") << false << QJsonObject{{"share_url", "https://gw/s/abc"}}
                                         << u"分享链接已复制"_s << QStringList();
        // The answer has "url" instead of "share_url", and the channel reports that it handled the
        // request, which changes the wording of the notice.
        QTest::newRow("host shows a share sheet; only \"url\" in the answer")
            << true << QJsonObject{{"url", "https://gw/s/abc"}} << u"已复制链接，可选择应用分享图片"_s
            << QStringList{u"shareText:分享图片链接"_s};
        QTest::newRow("no link") << false << QJsonObject{{"ok", true}} << u"后端没有返回分享链接。"_s << QStringList();
    }

    void shareCopiesTheLinkAndAsksTheHost()
    {
        QFETCH(bool, withChannel);
        QFETCH(QJsonObject, answer);
        QFETCH(QString, notice);
        QFETCH(QStringList, calls);
        QStringList asked;
        // The null channel is the case of a platform without a share sheet. When there is one it
        // answers true and writes into the list above.
        Fixture f(withChannel ? std::make_unique<RecordingChannel>(&asked, true) : nullptr);
        // A known text on the clipboard shows afterwards whether it was left alone, as it must be
        // when no link comes back.
        QGuiApplication::clipboard()->setText(u"before"_s);
        f.gateway.on("POST", u"/api/images/share-links"_s, ScriptedReply::json(200, answer));
        QSignalSpy centres(f.controller.get(), &CompendiumController::centerNotice);
        QSignalSpy failures(f.controller.get(), &CompendiumController::failureNotice);
        // A record without picture: only the link goes to the host.
        const QJsonObject shared = record(u"s1"_s, u"failed"_s);
        blockingWait(f.controller->shareItem(shared));
        const QList<RecordedRequest> posts = f.gateway.requests("POST", u"/api/images/share-links"_s);
        QCOMPARE(posts.size(), 1);
        // The whole body is compared, so any additional key sent along would fail here.
        QCOMPARE(posts.first().json.toObject(), (QJsonObject{{"history_id", "s1"}}));
        QCOMPARE(asked, calls);
        // Either key counts as a link; only the row with neither expects the failure notice and an
        // untouched clipboard.
        if (answer.contains("share_url") || answer.contains("url")) {
            QCOMPARE(QGuiApplication::clipboard()->text(), u"https://gw/s/abc"_s);
            QCOMPARE(centres.size(), 1);
            QCOMPARE(centres.first().first().toString(), notice);
        } else {
            QCOMPARE(QGuiApplication::clipboard()->text(), u"before"_s);
            QCOMPARE(failures.size(), 1);
            QCOMPARE(failures.first().first().toString(), notice);
        }
        QVERIFY(!f.controller->isSharing(u"s1"_s));

        // Neither id nor url: nothing to share, nothing asked.
        blockingWait(f.controller->shareItem(record(QString(), u"failed"_s)));
        QCOMPARE(centres.last().first().toString(), u"这张图片暂时不能分享"_s);
        // The count is still the 1 from the first share, so the second attempt stopped before any
        // request.
        QCOMPARE(f.gateway.requests("POST", u"/api/images/share-links"_s).size(), 1);
    }

    void publishAndWithdraw()
    {
        Fixture f;
        QJsonObject published = record(u"p1"_s, u"success"_s);
        published.insert("is_published", true); // no post id: withdrawn by history id
        QJsonObject plain = record(u"p2"_s, u"success"_s);
        f.load(page({published, plain}, 2, 1));
        // Answers a withdrawal by history id, the route for a record whose post id is not known.
        f.gateway.on("DELETE", u"/api/gallery/posts/history/p1"_s,
                     ScriptedReply::json(200, QJsonObject{{"history_retention_quota_summary", kRetention}}));
        // The id in this answer is the new post's, not the record's; withdrawing p2 later has to
        // use 77.
        f.gateway.on("POST", u"/api/gallery/posts/history/p2"_s, ScriptedReply::json(200, QJsonObject{{"id", 77}}));
        f.gateway.on("DELETE", u"/api/gallery/posts/77"_s, ScriptedReply::json(200, QJsonObject{}));
        QSignalSpy centres(f.controller.get(), &CompendiumController::centerNotice);

        blockingWait(f.controller->togglePublish(published));
        QCOMPARE(centres.last().first().toString(), u"已取消发布"_s);
        // The record in the controller's list has changed, while the copy held by the test still
        // says published.
        QVERIFY(!_isPublished(f.controller->items().at(0)));
        QCOMPARE(f.store->historyRetentionProvider.value(), kRetention);

        blockingWait(f.controller->togglePublish(plain));
        QCOMPARE(centres.last().first().toString(), u"已发布到画廊，发布作品不占记忆保留上限"_s);
        // Read back from the controller, because only this record knows the post; the local copy
        // still looks unpublished, and toggling it would publish again.
        const QJsonObject nowPublished = f.controller->items().at(1);
        QVERIFY(_isPublished(nowPublished));
        blockingWait(f.controller->togglePublish(nowPublished));
        // The withdrawal went to the post's own address, which shows that the id from the publish
        // answer was kept.
        QCOMPARE(f.gateway.requests("DELETE", u"/api/gallery/posts/77"_s).size(), 1);
        QCOMPARE(centres.size(), 3);

        // A record without id cannot be published.
        blockingWait(f.controller->togglePublish(record(QString(), u"success"_s)));
        // The three notices come from the toggles above; this call adds none.
        QCOMPARE(centres.size(), 3);
    }
};

// Creates the application object before the tests run; the clipboard, the timers and the event
// loop all need it.
QTEST_MAIN(CompendiumControllerTest)
#include "tst_compendium_controller.moc"
