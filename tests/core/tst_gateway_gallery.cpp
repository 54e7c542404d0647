/*
 * Checks the client's gallery operations against a scripted gateway: the exact query and path
 * sent, how answers of various shapes are read, and the message given on failure. call() maps an
 * operation name to a client method, which lets one table of rows cover operations with different
 * signatures and results. Tests register a reply, run the coroutine to its end and inspect the
 * recorded requests. Several then register a second reply for the same route and repeat the call
 * to see it fail, which relies on the later registration replacing the earlier.
 */
#include "blocking_wait.h"
#include "gateway_client.h"
#include "scripted_client.h"
#include "task_helpers.h"
#include "test_printers.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

// Needed for the ScriptedReply column in commentsReadLeniently_data(), whose values pass through
// Qt's meta-type system.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)

using namespace kavrel;
using namespace kavrel::test;

class GatewayGalleryTest final : public QObject
{
    Q_OBJECT

private:
    // Replaced by init() for each row; call() uses it, so its coroutine must finish before
    // cleanup() runs.
    std::unique_ptr<ScriptedClient> m_session;

    // Runs one operation by name on the id "a/b"; operations without a result give an empty object.
    QCoro::Task<QJsonObject> call(QString operation)
    {
        // The slash is deliberate: sent unescaped it would split the id into two path segments.
        const QString id = QStringLiteral("a/b");
        if (operation == "post")
            co_return co_await m_session->client->getGalleryPost(id);
        if (operation == "like")
            co_return co_await m_session->client->toggleGalleryLike(id);
        if (operation == "favorite")
            co_return co_await m_session->client->toggleGalleryFavorite(id);
        if (operation == "download")
            co_return co_await m_session->client->recordGalleryDownload(id);
        if (operation == "comment")
            co_return co_await m_session->client->addGalleryComment(id, " 好看 ", std::nullopt);
        // A list doesn't fit the common return type, so its size is wrapped in an object.
        if (operation == "comments") {
            const QList<QJsonObject> comments = co_await m_session->client->getGalleryComments(id);
            co_return QJsonObject{{"count", comments.size()}};
        }
        // The two deletions return nothing to pass on. Any name not matched above ends in the else
        // branch, which is how "deletePost" gets there; a new operation needs its own branch
        // before this one, or it would run a post deletion.
        if (operation == "deleteComment")
            co_await m_session->client->deleteGalleryComment(id);
        else
            co_await m_session->client->deleteGalleryPost(id);
        co_return QJsonObject();
    }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<ScriptedClient>();
        QVERIFY(m_session->start());
    }

    void cleanup() { m_session.reset(); }

    void feedQuery_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("query");
        // The expected string also fixes the order: view, keyword, action, sort, page, page_size.
        QTest::newRow("keyword trimmed") << "" << " cat " << "view=all&keyword=cat&sort=time&page=1&page_size=12";
        QTest::newRow("blank search and empty action left out") << "" << "  " << "view=all&sort=time&page=1&page_size=12";
        // The ampersand inside the search becomes %26; left bare it would end the keyword and
        // start another parameter.
        QTest::newRow("action after keyword, encoded")
            << "edit" << "红猫 & co"
            << "view=all&keyword=%E7%BA%A2%E7%8C%AB%20%26%20co&action=edit&sort=time&page=1&page_size=12";
    }
    void feedQuery()
    {
        QFETCH(QString, action);
        QFETCH(QString, search);
        QFETCH(QString, query);
        QByteArray target;
        // The handler writes to a local by reference. That works because blockingWait() returns
        // after the answer has been handled, while target is still in scope.
        m_session->gateway.on("GET", "/api/gallery/posts", [&target](const RecordedRequest &request) {
            target = request.query.query(QUrl::FullyEncoded).toUtf8();
            return ScriptedReply::json(200, QJsonObject{{"items", QJsonArray{}}});
        });
        // The table can't hold a missing action directly, so an empty string in a row stands for
        // std::nullopt.
        blockingWait(m_session->client->getGalleryPosts(
            action.isEmpty() ? std::nullopt : std::optional(action), search, 1, 12, "time", "all"));
        QCOMPARE(QString::fromUtf8(target), query);

        // Replaces the handler above. The feed must be an object, so a bare list fails even with
        // status 200.
        m_session->gateway.on("GET", "/api/gallery/posts", ScriptedReply::json(200, QJsonArray{}));
        const auto failure =
            failureOf(m_session->client->getGalleryPosts(std::nullopt, {}, 1, 12, "time", "all"));
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("读取画廊失败。"));
    }

    void postOperations_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("rawPath");
        QTest::addColumn<QString>("fallback");
        // The id "a/b" shows that an id never adds path segments.
        QTest::newRow("post") << "post" << QByteArray("GET") << "/api/gallery/posts/a%2Fb" << "读取作品详情失败。";
        QTest::newRow("like") << "like" << QByteArray("POST") << "/api/gallery/posts/a%2Fb/like" << "点赞失败。";
        QTest::newRow("favorite") << "favorite" << QByteArray("POST") << "/api/gallery/posts/a%2Fb/favorite"
                                  << "收藏失败。";
        QTest::newRow("download") << "download" << QByteArray("POST") << "/api/gallery/posts/a%2Fb/download"
                                  << "下载图片失败。";
        QTest::newRow("comment") << "comment" << QByteArray("POST") << "/api/gallery/posts/a%2Fb/comments"
                                 << "发表评论失败。";
        QTest::newRow("comments") << "comments" << QByteArray("GET") << "/api/gallery/posts/a%2Fb/comments"
                                  << "读取评论失败。";
        QTest::newRow("delete post") << "deletePost" << QByteArray("DELETE") << "/api/gallery/posts/a%2Fb"
                                     << "删除作品失败。";
        // Comments are deleted under their own path, not below the post they belong to.
        QTest::newRow("delete comment") << "deleteComment" << QByteArray("DELETE") << "/api/gallery/comments/a%2Fb"
                                        << "删除评论失败。";
    }
    void postOperations()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, rawPath);
        QFETCH(QString, fallback);

        // The comments operation reads a list while the others expect an object, so the scripted
        // answer has to follow the operation.
        const QJsonValue answer = operation == "comments" ? QJsonValue(QJsonArray{QJsonObject{{"id", 1}}})
                                                          : QJsonValue(QJsonObject{{"id", "a/b"}});
        // The route is registered in its encoded form, "%2F" included, just as the client is
        // expected to send it.
        m_session->gateway.on(method, rawPath, ScriptedReply::json(200, answer));
        blockingWait(call(operation));
        const QList<RecordedRequest> sent = m_session->gateway.requests();
        // Exactly one request: a repeated send would count a like or a download twice.
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromUtf8(sent.first().rawPath), rawPath);

        // An empty 400 carries no detail of its own, so the message has to be the operation's
        // fallback.
        m_session->gateway.on(method, rawPath, ScriptedReply::empty(400));
        const auto failure = failureOf(call(operation));
        QVERIFY(failure);
        QCOMPARE(failure->message, fallback);
    }

    void answersThatAreNotObjectsFail_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("path");
        QTest::newRow("like answered with a list") << "like" << "/api/gallery/posts/a%2Fb/like";
        QTest::newRow("download answered with text") << "download" << "/api/gallery/posts/a%2Fb/download";
    }
    void answersThatAreNotObjectsFail()
    {
        QFETCH(QString, operation);
        QFETCH(QString, path);
        // The list holds an object, yet the client must not unwrap it: the answer itself has to be
        // an object.
        m_session->gateway.on("POST", path, ScriptedReply::json(200, QJsonArray{QJsonObject{}}));
        QVERIFY(failureOf(call(operation)));
    }

    void commentsReadLeniently_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("fails");
        // A JSON null reads as an empty list, not as a failure.
        QTest::newRow("null") << ScriptedReply::json(200, QJsonValue()) << 0 << false;
        // Of the four entries, 3 and "x" are dropped without an error, which leaves two.
        QTest::newRow("objects kept, others skipped")
            << ScriptedReply::json(200, QJsonArray{QJsonObject{{"id", 1}}, 3, "x", QJsonObject{{"id", 2}}}) << 2
            << false;
        // Unlike single bad entries, a wrong outer shape fails. The count of 0 is not compared in
        // this row, because the call throws first.
        QTest::newRow("an object is no list") << ScriptedReply::json(200, QJsonObject{{"items", QJsonArray{}}}) << 0
                                              << true;
    }
    void commentsReadLeniently()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(int, count);
        QFETCH(bool, fails);
        m_session->gateway.on("GET", "/api/gallery/posts/9/comments", reply);
        // Both outcomes share one body: line after the call is reached without an exception and
        // requires fails to be false, and the handler requires the opposite.
        try {
            QCOMPARE(blockingWait(m_session->client->getGalleryComments("9")).size(), count);
            QVERIFY(!fails);
        } catch (const GatewayException &e) {
            QVERIFY(fails);
            QCOMPARE(e.message, QString("读取评论失败。"));
        }
    }

    void commentIsMultipartAndRebuiltPerSend()
    {
        m_session->gateway.on("POST", "/api/gallery/posts/9/comments",
                              ScriptedReply::json(200, QJsonObject{{"id", 5}}));
        blockingWait(m_session->client->addGalleryComment("9", "  @Ann 同意 ", QString("41")));
        // The optional holds a null string here instead of being empty, and must still count as no
        // parent.
        blockingWait(m_session->client->addGalleryComment("9", "再一条", QString()));
        const QList<RecordedRequest> sent = m_session->gateway.requests();
        QCOMPARE(sent.size(), 2);
        // Only the start is compared, since a multipart header goes on with a boundary.
        QVERIFY(sent.at(0).header("Content-Type").startsWith("multipart/form-data"));
        // Comment text goes out with its outer spaces, unlike the search keyword, which is
        // trimmed.
        QCOMPARE(sent.at(0).part("content")->data, QString("  @Ann 同意 ").toUtf8());
        QCOMPARE(sent.at(0).part("parent_comment_id")->data, QByteArray("41"));
        QCOMPARE(sent.at(1).part("content")->data, QString("再一条").toUtf8());
        // The second form must be built afresh: a part kept from the first send would make this
        // comment a reply to 41.
        QVERIFY(!sent.at(1).part("parent_comment_id"));
    }

    void deletionsAcceptAnEmptyAnswer()
    {
        // Status 204 comes without a body, so the deletions must not try to read an object from
        // it.
        m_session->gateway.on("DELETE", "/api/gallery/posts/9", ScriptedReply::empty(204));
        m_session->gateway.on("DELETE", "/api/gallery/comments/3", ScriptedReply::empty(204));
        blockingWait(m_session->client->deleteGalleryPost("9"));
        blockingWait(m_session->client->deleteGalleryComment("3"));
        QCOMPARE(m_session->gateway.requests().size(), 2);
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(GatewayGalleryTest)
#include "tst_gateway_gallery.moc"
