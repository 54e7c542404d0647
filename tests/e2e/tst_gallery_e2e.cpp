// The gallery endpoints end to end: the real client's gallery operations against the local
// gateway's seeded gallery, its rules for comments, downloads and deletion, and its faults.

#include "gateway_client.h"
#include "gateway_exception.h"
#include "gateway_sim.h"
#include "task_helpers.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;

// Each test gets its own gateway, cookie folder and signed-in demo client from init(), so a like,
// comment or deletion made by one test cannot reach the next. The tests read the gallery mostly
// through page() and firstPostWithout(), which both use the demo's session. Where a second account
// has to look or act, the test builds an admin client with signedIn().
class GalleryE2eTest final : public QObject
{
    Q_OBJECT

private:
    // Members are destroyed in reverse order, so even without cleanup() the client would go before
    // the gateway it talks to, and the cookie folder last.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<sim::GatewaySim> m_sim;
    std::unique_ptr<GatewayClient> m_demo;

    // Needs m_dir and m_sim, and a gateway that already listens. The cookie folder carries the
    // user name, so demo and admin keep separate sessions against the same gateway.
    std::unique_ptr<GatewayClient> signedIn(const QString &username, const QString &password)
    {
        auto client = std::make_unique<GatewayClient>(
            nullptr, GatewayClient::Config{m_sim->origin(), m_dir->filePath(username + "-cookies")});
        client->init();
        blockingWait(client->login(username, password));
        return client;
    }

    // Puts the view first and gives the rest defaults, while getGalleryPosts() takes action,
    // keyword, number, size, sort, view; keep the two orders apart when adding a parameter.
    // Returns the whole answer, with items, total and total_pages.
    QJsonObject page(const QString &view, const QString &keyword = {}, const QString &sort = "time", int size = 12,
                     std::optional<QString> action = {}, int number = 1)
    {
        return blockingWait(m_demo->getGalleryPosts(action, keyword, number, size, sort, view));
    }

    // The newest post whose prompt the demo may not see yet, or may not delete.
    QJsonObject firstPostWithout(const char *flag)
    {
        // Searches the 50 newest posts. A missing flag reads as false through toBool(), so a post
        // without the key matches too.
        for (const QJsonValue &item : page("all", {}, "time", 50).value("items").toArray()) {
            if (!item.toObject().value(QLatin1String(flag)).toBool())
                return item.toObject();
        }
        // With no match the caller gets an empty object, whose id reads as an empty string.
        return {};
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and every data row. The order is fixed: the
    // client needs the folder for its cookies and the origin of a listening gateway. If the check
    // fails, the test function is not run.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_sim = std::make_unique<sim::GatewaySim>();
        QVERIFY(m_sim->listen() != 0);
        m_demo = signedIn("demo", "Kavrel-demo-1");
    }

    // Runs after each test, also after a failed one, and takes things down in the opposite order
    // of init().
    void cleanup()
    {
        m_demo.reset();
        m_sim.reset();
        m_dir.reset();
    }

    void feedFiltersSortsAndPages()
    {
        const QJsonObject all = page("all");
        // A lower bound, so posts beyond the 120 seeded ones do not break the check.
        QVERIFY(all.value("total").toInt() >= 120);
        QCOMPARE(all.value("items").toArray().size(), 12);
        // Adding 11 before dividing rounds up: 120 posts give 131 / 12 = 10 pages, 121 give 132 /
        // 12 = 11.
        QCOMPARE(all.value("total_pages").toInt(), (all.value("total").toInt() + 11) / 12);

        // Author names match in any case; the prompt stays hidden until the viewer commented.
        // The 120 seeded posts are by twelve authors in turn, Ann first.
        const QJsonArray ann = page("all", "ANN", "time", 100).value("items").toArray();
        // 120 posts over twelve authors make 10 by Ann; prompts containing the word may add more.
        QVERIFY(ann.size() >= 10);
        for (const QJsonValue &item : ann) {
            const QJsonObject post = item.toObject();
            // A hidden prompt reads as an empty string here, so a post by another author passes
            // only if its visible prompt contains the word. A search that matched on hidden
            // prompts would fail this check.
            QVERIFY(post.value("display_name").toString() == "Ann" ||
                    post.value("prompt").toString().toLower().contains("ann"));
            // The key itself must be absent while the prompt is locked; an empty prompt would not
            // do.
            QCOMPARE(post.contains("prompt"), post.value("can_view_prompt").toBool());
        }

        for (const QJsonValue &item : page("all", {}, "time", 50, QString("edit")).value("items").toArray())
            QCOMPARE(item.toObject().value("action").toString(), QString("edit"));

        // The four sorts give four different first pages.
        QSet<QString> firsts;
        // The list holds plain C strings, so each loop variable is a new QString and not a
        // reference.
        for (const QString sort : {"time", "popular", "comments", "downloads"}) {
            const QJsonArray items = page("all", {}, sort, 5).value("items").toArray();
            QStringList ids;
            for (const QJsonValue &item : items)
                ids << item.toObject().value("id").toString();
            // The five ids are joined in order, so the same posts in another order count as a
            // different page. The set reaches 4 only when no two sorts agree.
            firsts.insert(ids.join(','));
        }
        QCOMPARE(firsts.size(), 4);

        // A page number past the end is a valid request with an empty answer, not an error.
        QVERIFY(page("all", {}, "time", 12, {}, 999).value("items").toArray().isEmpty());
    }

    void collectionsOfTheDemo()
    {
        const int liked = page("liked").value("total").toInt();
        const int favourites = page("favorites").value("total").toInt();
        // The bounds leave the seed some room; the message prints the real count on failure.
        QVERIFY2(liked >= 15 && liked <= 25, qPrintable(QString::number(liked)));
        QVERIFY2(favourites >= 8 && favourites <= 12, qPrintable(QString::number(favourites)));
        // 50 items hold the whole liked view, which was just checked to have at most 25.
        for (const QJsonValue &item : page("liked", {}, "time", 50).value("items").toArray())
            QVERIFY(item.toObject().value("liked").toBool());
        // Unliking takes a post out of the liked view.
        const QString id = page("liked").value("items").toArray().first().toObject().value("id").toString();
        // The call flips the state. The id comes from the liked view, so the first flip has to
        // answer false.
        QCOMPARE(blockingWait(m_demo->toggleGalleryLike(id)).value("liked").toBool(), false);
        QCOMPARE(page("liked").value("total").toInt(), liked - 1);
    }

    // Each row breaks one thing and keeps the other valid, so the refusal can be traced to it.
    // Sizes 0 and 101 are refused, while feedFiltersSortsAndPages() gets an answer with 100.
    void badRequestsAreRefused_data()
    {
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("pageSize");
        QTest::newRow("unknown view") << "everything" << 12;
        QTest::newRow("page size 0") << "all" << 0;
        QTest::newRow("page size 101") << "all" << 101;
    }
    void badRequestsAreRefused()
    {
        QFETCH(QString, view);
        QFETCH(int, pageSize);
        // failureOf() gives something empty when the call succeeds, so it is checked before the
        // status is read.
        const auto failure = failureOf(m_demo->getGalleryPosts(std::nullopt, {}, 1, pageSize, "time", view));
        QVERIFY(failure);
        QCOMPARE(failure->statusCode, 422);
    }

    // The steps cannot be reordered: the first accepted comment unlocks the post for the demo, so
    // the refusals have to be tested before it.
    void commentUnlocksPromptAndDownload()
    {
        const QJsonObject post = firstPostWithout("can_view_prompt");
        const QString id = post.value("id").toString();
        QVERIFY(!id.isEmpty());
        QVERIFY(!post.contains("prompt"));
        const auto refused = failureOf(m_demo->recordGalleryDownload(id));
        QVERIFY(refused);
        QCOMPARE(refused->message, QString("评论后才可以下载"));

        // A blank text, 501 characters and an unknown parent are each refused. None may leave a
        // trace, since the comment count below must rise by exactly one.
        QVERIFY(failureOf(m_demo->addGalleryComment(id, "   ", std::nullopt)));
        QVERIFY(failureOf(m_demo->addGalleryComment(id, QString(501, QChar('x')), std::nullopt)));
        QVERIFY(failureOf(m_demo->addGalleryComment(id, "hi", QString("c-unknown"))));

        // The gateway stores the text without the surrounding spaces.
        const QJsonObject comment = blockingWait(m_demo->addGalleryComment(id, "  好看  ", std::nullopt));
        QCOMPARE(comment.value("content").toString(), QString("好看"));
        const QJsonObject unlocked = blockingWait(m_demo->getGalleryPost(id));
        QVERIFY(unlocked.value("viewer_has_commented").toBool());
        QVERIFY(!unlocked.value("prompt").toString().isEmpty());
        QCOMPARE(unlocked.value("comment_count").toInt(), post.value("comment_count").toInt() + 1);

        const int downloads = unlocked.value("download_count").toInt();
        QCOMPARE(blockingWait(m_demo->recordGalleryDownload(id)).value("download_count").toInt(), downloads + 1);

        // A reply names its parent; the author deletes it, another user may not.
        const QJsonObject reply =
            blockingWait(m_demo->addGalleryComment(id, "@演示用户 再补充", comment.value("id").toString()));
        QCOMPARE(reply.value("parent_display_name").toString(), QString("演示用户"));
        QCOMPARE(reply.value("parent_content").toString(), QString("好看"));
        auto admin = signedIn("admin", "Kavrel-admin-1");
        // The unlock belongs to the viewer: the demo's comments do not count for the admin.
        QVERIFY(!blockingWait(admin->getGalleryPost(id)).value("viewer_has_commented").toBool());
        blockingWait(m_demo->deleteGalleryComment(reply.value("id").toString()));
        // The count was read after the first comment and before the reply, so equality means the
        // reply is gone and its parent stayed.
        QCOMPARE(blockingWait(m_demo->getGalleryComments(id)).size(), unlocked.value("comment_count").toInt());
    }

    // Such a reply names its parent just by the @ in its text and has no parent_display_name key.
    // The loop asks for the comments of each of the 20 newest posts; one match is enough.
    void legacyReplyIsSeeded()
    {
        bool found = false;
        for (const QJsonValue &item : page("all", {}, "time", 20).value("items").toArray()) {
            for (const QJsonObject &comment : blockingWait(m_demo->getGalleryComments(item.toObject().value("id").toString())))
                found = found || (comment.value("content").toString() == "@Ann thanks" &&
                                  !comment.contains("parent_display_name"));
        }
        QVERIFY(found);
    }

    void deletionByAuthorOrAdministrator()
    {
        // The same post serves twice: the demo is refused here, and the admin deletes it at the
        // end.
        const QJsonObject foreign = firstPostWithout("can_delete");
        const auto refused = failureOf(m_demo->deleteGalleryPost(foreign.value("id").toString()));
        QVERIFY(refused);
        QCOMPARE(refused->statusCode, 403);

        // The demo's own post, published from its history, goes and unlinks its record.
        const QJsonArray mine = page("mine", {}, "time", 50).value("items").toArray();
        QVERIFY(!mine.isEmpty());
        const QString own = mine.first().toObject().value("id").toString();
        blockingWait(m_demo->deleteGalleryPost(own));
        // Holds while the demo has at most 50 posts; with more, the next one would move up and the
        // size would stay the same.
        QCOMPARE(page("mine", {}, "time", 50).value("items").toArray().size(), mine.size() - 1);
        bool stillLinked = false;
        for (const QJsonValue &item :
             blockingWait(m_demo->getHistory(1, std::nullopt, {}, 100, std::nullopt)).value("items").toArray())
            stillLinked = stillLinked || item.toObject().value("gallery_post_id").toString() == own;
        QVERIFY(!stillLinked);

        auto admin = signedIn("admin", "Kavrel-admin-1");
        blockingWait(admin->deleteGalleryPost(foreign.value("id").toString()));
        QVERIFY(failureOf(m_demo->getGalleryPost(foreign.value("id").toString())));
    }

    void faultsAndAnswerVariants()
    {
        sim::RouteFault fault;
        fault.status = 503;
        // The fault answers one request: the first call below gets 503, the same call after it
        // succeeds.
        m_sim->scriptFault("GET", "/api/gallery/posts", fault);
        const auto failure = failureOf(m_demo->getGalleryPosts(std::nullopt, {}, 1, 12, "time", "all"));
        QVERIFY(failure);
        QCOMPARE(failure->statusCode, 503);
        QVERIFY(!failureOf(m_demo->getGalleryPosts(std::nullopt, {}, 1, 12, "time", "all")));

        const QString id = firstPostWithout("can_delete").value("id").toString();
        m_sim->setGalleryAnswerVariant(sim::GalleryAnswerVariant::CommentsNull);
        // A null in place of the list counts as no comments, not as a failure.
        QVERIFY(blockingWait(m_demo->getGalleryComments(id)).isEmpty());
        m_sim->setGalleryAnswerVariant(sim::GalleryAnswerVariant::LikeAsList);
        // A like answer of the wrong shape becomes the client's own message for a failed like.
        QCOMPARE(failureOf(m_demo->toggleGalleryLike(id))->message, QString("点赞失败。"));
        m_sim->setGalleryAnswerVariant(sim::GalleryAnswerVariant::PostDeleteWithoutBody);
        const QString own = page("mine").value("items").toArray().first().toObject().value("id").toString();
        // An empty answer to a deletion is a success; a failure thrown by the wait would fail the
        // test.
        blockingWait(m_demo->deleteGalleryPost(own));
    }

    void seedGalleryAddsPosts()
    {
        const int before = page("all").value("total").toInt();
        QVERIFY(m_sim->seedGallery(30));
        QCOMPARE(page("all").value("total").toInt(), before + 30);
    }
};

// Runs the tests on a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(GalleryE2eTest)
#include "tst_gallery_e2e.moc"
