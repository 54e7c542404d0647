// The history endpoints end to end: the real client's history operations against the local
// gateway's seeded demo history, new images recorded as history, and the one fault table.

#include "gateway_client.h"
#include "gateway_exception.h"
#include "gateway_sim.h"
#include "sim_browser.h"
#include "task_helpers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;

namespace {

// Picks one kind, such as "generate", from the retention summary that history pages and the
// answers to deletion, publishing and withdrawal carry. A missing level yields an empty object, so
// a count reads as 0; use contains() where absence must be noticed.
QJsonObject retentionOf(const QJsonObject &answer, const char *kind)
{
    return answer.value("history_retention_quota_summary").toObject().value(kind).toObject();
}

} // namespace

// Every test starts from the same seeded demo history of 300 records, which is why exact totals
// can be compared: init() builds a new gateway and signs the demo in, cleanup() discards both.
// Most tests read through page(), change something through the client, then read again to see the
// effect. The restart test replaces the gateway and client itself, within the same temporary
// folder.
class HistoryE2eTest final : public QObject
{
    Q_OBJECT

private:
    // Declared first and so destroyed last, because the client's cookies and the restart test's
    // data folder lie inside it.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<sim::GatewaySim> m_sim;
    std::unique_ptr<GatewayClient> m_demo;

    // Can be called once the gateway listens, since the origin is read here. Each user name gets
    // its own cookie folder, so two accounts can be signed in side by side.
    std::unique_ptr<GatewayClient> signedIn(const QString &username, const QString &password)
    {
        auto client = std::make_unique<GatewayClient>(
            nullptr, GatewayClient::Config{m_sim->origin(), m_dir->filePath(username + "-cookies")});
        client->init();
        blockingWait(client->login(username, password));
        return client;
    }

    // Search comes before action and status here, unlike in getHistory(). With the default size of
    // 10 the 300 seeded records fill 30 pages.
    QJsonObject page(int number, const QString &search = {}, std::optional<QString> action = {},
                     std::optional<QString> status = {}, int size = 10)
    {
        return blockingWait(m_demo->getHistory(number, action, search, size, status));
    }

    // Finds a record that can be retried. One seeded failed record has no id, and a retry needs
    // one, so records without it are passed over. Returns an empty object when nothing fits.
    QJsonObject firstFailedGenerate()
    {
        for (const QJsonValue &item : page(1, {}, QString("generate"), QString("failed"), 50).value("items").toArray()) {
            if (item.toObject().contains("id"))
                return item.toObject();
        }
        return {};
    }

private Q_SLOTS:
    // Runs before each test. The gateway must listen before the sign-in, and the folder must exist
    // before the client is given a path in it.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_sim = std::make_unique<sim::GatewaySim>();
        QVERIFY(m_sim->listen() != 0);
        m_demo = signedIn("demo", "Kavrel-demo-1");
    }

    void cleanup()
    {
        m_demo.reset();
        m_sim.reset();
        m_dir.reset();
    }

    void demoHistoryPagesNewestFirst()
    {
        const QJsonObject first = page(1);
        QCOMPARE(first.value("total").toInt(), 300);
        QCOMPARE(first.value("total_pages").toInt(), 30);
        // 60 of the 300 records are edits, which leaves 240 of the generate kind; the total must
        // not be below that.
        QVERIFY(retentionOf(first, "generate").value("total").toInt() >= 240);
        QStringList times;
        // The first two pages and the last give 3 x 10 = 30 times, enough to compare the order
        // across page borders without fetching everything.
        for (int number : {1, 2, 30}) {
            for (const QJsonValue &item : page(number).value("items").toArray())
                times << item.toObject().value("created_at").toString();
        }
        QCOMPARE(times.size(), 30);
        QStringList sorted = times;
        // Sorting a copy in descending order and comparing shows that the answer was already
        // newest first. The times are compared as text, and equal times are allowed.
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        QCOMPARE(times, sorted);
        QVERIFY(page(31).value("items").toArray().isEmpty());

        // A tenth of the records failed, one of them without an id; a dozen are published.
        const QJsonArray failed = page(1, {}, {}, QString("failed"), 100).value("items").toArray();
        QCOMPARE(failed.size(), 30);
        // This is the record that firstFailedGenerate() has to skip.
        QCOMPARE(std::count_if(failed.begin(), failed.end(), [](const QJsonValue &v) { return !v.toObject().contains("id"); }), 1);
        int published = 0;
        // Three pages of 100 cover all 300 records, so the count of published ones is complete.
        for (int number = 1; number <= 3; ++number) {
            for (const QJsonValue &item : page(number, {}, {}, {}, 100).value("items").toArray())
                published += item.toObject().value("is_published").toBool();
        }
        QCOMPARE(published, 12);
    }

    // The gateway's search covers the same fields as the client's, under any of the three names.
    void searchAndFilters()
    {
        QCOMPARE(page(1, "银杏").value("total").toInt(), 37);
        // Upper and lower case X must find the same records.
        QCOMPARE(page(1, "2048X1152").value("total").toInt(), page(1, "2048x1152").value("total").toInt());
        QVERIFY(page(1, "上游超时").value("total").toInt() == 30); // error_message is searched
        QCOMPARE(page(1, "一般模式").value("total").toInt(), 0);  // model_name is not
        for (const char *key : {"keyword", "q", "query"}) {
            // Sent by hand, because the parameter name has to vary. The value is the
            // percent-encoded form of the word searched above, hence the same 37. arg() replaces
            // the lowest-numbered marker, which is %1; the escapes %93, %9D and %8F look like
            // markers too, so a second arg() call would corrupt the value.
            const auto response = blockingWait(m_demo->send(
                "GET", QStringLiteral("/api/images/history?%1=%E9%93%B6%E6%9D%8F").arg(QLatin1String(key))));
            QCOMPARE(response.body.toObject().value("total").toInt(), 37);
        }
        const QJsonObject edits = page(1, {}, QString("edit"));
        QCOMPARE(edits.value("total").toInt(), 60);
        for (const QJsonValue &item : edits.value("items").toArray())
            QCOMPARE(item.toObject().value("action").toString(), QString("edit"));
    }

    // Another user's record is answered with 404, the same as one that no longer exists, so the
    // answer does not tell whether the id is in use.
    void deleteOwnRecordsOnly()
    {
        const QString id = page(1).value("items").toArray().first().toObject().value("id").toString();
        auto admin = signedIn("admin", "Kavrel-admin-1");
        const auto foreign = failureOf(admin->deleteHistoryItem(id));
        QVERIFY(foreign);
        QCOMPARE(foreign->statusCode, std::optional<int>(404));

        const QJsonObject answer = blockingWait(m_demo->deleteHistoryItem(id));
        // The answer to a deletion brings the new retention summary along.
        QVERIFY(retentionOf(answer, "generate").contains("total"));
        QCOMPARE(page(1).value("total").toInt(), 299);
        const auto again = failureOf(m_demo->deleteHistoryItem(id));
        QVERIFY(again);
        QCOMPARE(again->statusCode, std::optional<int>(404));
    }

    // A retry turns the failed record into a success with an image address. The second attempt on
    // the same id is then refused with 400, because the record no longer counts as failed.
    void retryFailedGenerateOnly()
    {
        const QJsonObject failed = firstFailedGenerate();
        QVERIFY(!failed.isEmpty());
        const QJsonObject answer = blockingWait(m_demo->retryHistoryGenerate(failed.value("id").toString()));
        const QJsonObject item = answer.value("history_item").toObject();
        QCOMPARE(item.value("status").toString(), QString("success"));
        QVERIFY(!item.value("url").toString().isEmpty());
        // An exact number, so it depends on what the demo has used in a fresh gateway; a change to
        // the seed changes it.
        QCOMPARE(answer.value("quota_summary").toObject().value("generate").toObject().value("used").toInt(), 4);
        QVERIFY(answer.value("errors").toArray().isEmpty());

        const auto again = failureOf(m_demo->retryHistoryGenerate(failed.value("id").toString()));
        QVERIFY(again);
        QCOMPARE(again->statusCode, std::optional<int>(400));
    }

    void shareLinkOpensWithoutCookie()
    {
        // Asks for successful records, because a share link needs an image to open.
        const QJsonObject record = page(1, {}, {}, QString("success")).value("items").toArray().first().toObject();
        const QJsonObject link = blockingWait(m_demo->createImageShareLink(record.value("id").toString(), {}));
        const QString url = link.value("share_url").toString();
        QVERIFY2(url.startsWith(m_sim->origin() + "/s/"), qPrintable(url));
        const Answer opened = fetchWithoutCookie(url);
        QCOMPARE(opened.status, 200);
        // Tests the first four bytes of the PNG signature, so an error page sent with status 200
        // would not pass.
        QVERIFY(opened.body.startsWith("\x89PNG"));
        QCOMPARE(fetchWithoutCookie(m_sim->origin() + "/s/unknown").status, 404);
        // The record's own address needs its owner, or publication.
        QCOMPARE(fetchWithoutCookie(m_sim->origin() + QUrl(record.value("url").toString()).path()).status, 403);
    }

    // Goes through both ways to withdraw, by post id and by history id, and checks that the
    // retention count ends where it began.
    void publishAndWithdraw()
    {
        // Takes the second successful record; the check below makes sure it is not published yet.
        const QJsonObject record = page(1, {}, {}, QString("success")).value("items").toArray().at(1).toObject();
        const QString id = record.value("id").toString();
        QVERIFY(!record.value("is_published").toBool());
        const int usedBefore = retentionOf(page(1), "generate").value("used").toInt();

        const QJsonObject post = blockingWait(m_demo->publishGalleryPost(id));
        QVERIFY(!post.value("id").toString().isEmpty());
        // The comparison is subtracted as 0 or 1. A published generate record no longer counts
        // against the generate retention, so 10 used becomes 9; an edit belongs to another kind
        // and leaves 10.
        QCOMPARE(retentionOf(post, "generate").value("used").toInt(),
                 usedBefore - (record.value("action").toString() == "generate"));

        // Another signed-in user can read a published picture.
        auto admin = signedIn("admin", "Kavrel-admin-1");
        const auto seen = blockingWait(admin->send("GET", QUrl(record.value("url").toString()).path()));
        QCOMPARE(seen.status, 200);

        // Publishing again after this withdrawal has to work, which gives the second withdrawal
        // route something to undo.
        blockingWait(m_demo->unpublishGalleryPost(post.value("id").toString()));
        blockingWait(m_demo->publishGalleryPost(id));
        const QJsonObject withdrawn = blockingWait(m_demo->unpublishGalleryPostByHistory(id));
        // Two rounds of publishing and withdrawing must leave the count unchanged; a step that
        // counted twice would show here.
        QCOMPARE(retentionOf(withdrawn, "generate").value("used").toInt(), usedBefore);
        QVERIFY(failureOf(m_demo->unpublishGalleryPostByHistory(id)));
    }

    void newImagesAreRecordedFirst()
    {
        // One image is requested, so the history must grow by exactly one record, from 300 to 301.
        const QByteArray body = QJsonDocument(QJsonObject{{"prompt", "一只新画的狐狸"}, {"n", 1}, {"size", "256x256"},
                                                          {"quality", "high"}, {"background", "auto"},
                                                          {"output_format", "png"}, {"response_format", "url"}})
                                    .toJson(QJsonDocument::Compact);
        QCOMPARE(blockingWait(m_demo->send("POST", "/api/images/generate", body)).status, 200);
        // History is newest first, so the new record must be the first item of page 1.
        const QJsonObject newest = page(1).value("items").toArray().first().toObject();
        QCOMPARE(newest.value("prompt").toString(), QString("一只新画的狐狸"));
        QCOMPARE(newest.value("status").toString(), QString("success"));
        QCOMPARE(page(1).value("total").toInt(), 301);
    }

    // A variant stays set until the next one replaces it, so each block sets its own before
    // calling. The client has to pass on the odd answers as they are, without failing and without
    // adding the missing keys.
    void answerVariants()
    {
        m_sim->setHistoryAnswerVariant(sim::HistoryAnswerVariant::RetryWithoutQuotaSummary);
        QJsonObject failed = firstFailedGenerate();
        QJsonObject answer = blockingWait(m_demo->retryHistoryGenerate(failed.value("id").toString()));
        QVERIFY(!answer.contains("quota_summary"));
        QVERIFY(answer.contains("history_item"));

        m_sim->setHistoryAnswerVariant(sim::HistoryAnswerVariant::RetryWithTwoErrors);
        // Looks up a failed record anew for each retry, because one that was retried successfully
        // is refused the next time.
        answer = blockingWait(m_demo->retryHistoryGenerate(firstFailedGenerate().value("id").toString()));
        QCOMPARE(answer.value("errors").toArray().size(), 2);

        m_sim->setHistoryAnswerVariant(sim::HistoryAnswerVariant::RetryWithoutHistoryItem);
        answer = blockingWait(m_demo->retryHistoryGenerate(firstFailedGenerate().value("id").toString()));
        QVERIFY(!answer.contains("history_item"));
        QVERIFY(answer.contains("quota_summary"));

        const QString id = page(1, {}, {}, QString("success")).value("items").toArray().first().toObject().value("id").toString();
        m_sim->setHistoryAnswerVariant(sim::HistoryAnswerVariant::ShareWithoutLink);
        answer = blockingWait(m_demo->createImageShareLink(id, {}));
        QVERIFY(!answer.contains("share_url") && !answer.contains("url"));
        m_sim->setHistoryAnswerVariant(sim::HistoryAnswerVariant::ShareOnlyUrl);
        answer = blockingWait(m_demo->createImageShareLink(id, {}));
        // Here the link arrives under "url" alone, and the client does not copy it to "share_url".
        QVERIFY(!answer.contains("share_url"));
        QVERIFY(answer.value("url").toString().contains("/s/"));
    }

    void faultsComeFromTheRouteTable()
    {
        sim::RouteFault fault;
        fault.status = 503;
        // The fault is used up by one request, so the page read after it succeeds with the full
        // total.
        m_sim->scriptFault("GET", "/api/images/history", fault);
        QVERIFY(failureOf(m_demo->getHistory(1, {}, {}, 10, {})));
        QCOMPARE(page(1).value("total").toInt(), 300);

        // The route is named by its pattern, with {id} in place of a real id. The total afterwards
        // shows that the failed call deleted nothing.
        m_sim->scriptFault("DELETE", "/api/images/history/{id}", fault);
        QVERIFY(failureOf(m_demo->deleteHistoryItem("h-1")));
        QCOMPARE(page(1).value("total").toInt(), 300);
    }

    // With a data folder the history survives a restart: deletions, publications, share links.
    void historySurvivesRestart()
    {
        // Lies in the test's temporary folder, so it outlasts both gateways and disappears in
        // cleanup().
        const QString dataDir = m_dir->filePath("gateway-data");
        // The client holds the origin of the gateway from init(), so it goes before that gateway
        // is replaced.
        m_demo.reset();
        m_sim = std::make_unique<sim::GatewaySim>(sim::SimOptions{dataDir});
        QVERIFY(m_sim->listen() != 0);
        m_demo = signedIn("demo", "Kavrel-demo-1");
        const QJsonArray items = page(1, {}, {}, QString("success")).value("items").toArray();
        // Deletes the newest success and publishes the second. After the restart the published one
        // must therefore be the first success.
        const QString removed = items.at(0).toObject().value("id").toString();
        const QString published = items.at(1).toObject().value("id").toString();
        blockingWait(m_demo->deleteHistoryItem(removed));
        blockingWait(m_demo->publishGalleryPost(published));
        const QString link = blockingWait(m_demo->createImageShareLink(published, {})).value("share_url").toString();

        m_demo.reset();
        // The new gateway is constructed before the assignment destroys the old one, and it starts
        // to listen only after that. Both use the same data folder.
        m_sim = std::make_unique<sim::GatewaySim>(sim::SimOptions{dataDir});
        QVERIFY(m_sim->listen() != 0);
        m_demo = signedIn("demo", "Kavrel-demo-1");
        QCOMPARE(page(1).value("total").toInt(), 299);
        const QJsonObject first = page(1, {}, {}, QString("success")).value("items").toArray().first().toObject();
        QCOMPARE(first.value("id").toString(), published);
        QVERIFY(first.value("is_published").toBool());
        // Keeps just the path, because the restarted gateway may have another origin than the one
        // written into the old link.
        const QString newLink = QUrl(link).path();
        const Answer opened = fetchWithoutCookie(m_sim->origin() + newLink);
        QCOMPARE(opened.status, 200);
        QVERIFY(opened.body.startsWith("\x89PNG"));
    }

    // An unknown user name is refused with false. The admin's total of exactly 5 shows that this
    // account starts without history.
    void seedHistoryHook()
    {
        QVERIFY(m_sim->seedHistory("admin", 5));
        QVERIFY(!m_sim->seedHistory("nobody", 5));
        auto admin = signedIn("admin", "Kavrel-admin-1");
        QCOMPARE(blockingWait(admin->getHistory(1, {}, {}, 10, {})).value("total").toInt(), 5);
    }
};

// The tests need an event loop but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(HistoryE2eTest)
#include "tst_history_e2e.moc"
