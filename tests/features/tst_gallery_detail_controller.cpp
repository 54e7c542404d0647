// A gallery post's detail logic against the scripted gateway: the locked prompt and download, the
// download counted only for a saved file, comments and replies (with the mended refetch), and the
// comment counter after a deletion.

#include "blocking_wait.h"
#include "gallery_detail_controller.h"
#include "gateway_client.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "ui_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// The author is "8" while the fixture signs in viewer "7", so the post belongs to somebody else
// and its prompt arrives empty. Tests copy this object and change single keys, and one compares
// the controller's post with it as a whole, so a change here reaches many expectations.
const QJsonObject kLocked{{"id", "9"},           {"user_id", "8"},         {"prompt", ""},
                          {"image_url", "/files/gallery/9.png"},           {"can_download", false},
                          {"viewer_has_commented", false},                 {"comment_count", 2},
                          {"download_count", 4}};

// The same post as answered after the viewer's first comment: the prompt is filled in, both flags
// turn true and the count goes from 2 to 3. The download_count stays at 4, which the download test
// builds on.
QJsonObject unlocked()
{
    QJsonObject post = kLocked;
    post.insert("prompt", u"雨夜的灯塔"_s);
    post.insert("viewer_has_commented", true);
    post.insert("can_download", true);
    post.insert("comment_count", 3);
    return post;
}

/// A signed-in viewer's session over the scripted gateway and the detail of one post; the save
/// flow answers as `saveAnswers` says (a file name, or nothing for a cancelled dialog).
struct Fixture
{
    explicit Fixture(QJsonObject post = kLocked)
    {
        // The port has to be open before gateway.origin() is put into the config below. Each test
        // builds a Fixture and can't run without the gateway, so a failure here ends the whole
        // run.
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{gateway.origin(), prefs.dir.filePath(".cookies")});
        store->gatewayClient().init();
        // Signing in is done by setting the state directly, without a login request, so a test's
        // request list starts with what the test itself triggers.
        store->authStateProvider.set(QJsonObject{{"id", "7"}});
        // The callback keeps `this`, so the fixture must stay at one address for as long as the
        // controller lives.
        controller = std::make_unique<GalleryDetailController>(
            *store, std::move(post), [this](QString url, QList<PngTextEntry> pngText) {
                return save(std::move(url), std::move(pngText));
            });
    }

    // The parameters are taken by value because this is a coroutine: its frame owns the copies,
    // whereas a reference could outlive the caller's argument.
    QCoro::Task<std::optional<SavedImage>> save(QString url, QList<PngTextEntry> pngText)
    {
        savedUrls.append(url);
        savedText = pngText;
        // An empty saveAnswer, the default, plays the cancelled dialog. The URL and the text
        // entries are recorded before this check, so a test can tell that the save flow was
        // reached even when nothing was saved.
        if (saveAnswer.isEmpty())
            co_return std::nullopt;
        co_return SavedImage{saveAnswer};
    }

    // Members are destroyed in reverse order: the controller goes before the session it was given,
    // and the session before the preferences store it was built on. Keep this order when adding
    // members.
    ScriptedGateway gateway;
    TempPreferences prefs;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<GalleryDetailController> controller;
    QString saveAnswer;
    QStringList savedUrls;
    QList<PngTextEntry> savedText;
};

} // namespace

class GalleryDetailControllerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The refused download ends in one notice and doesn't reach the save callback. The notice
    // count is checked again after copyPrompt() to show that copying while locked stays silent.
    void lockedPromptAndDownload()
    {
        Fixture f;
        QVERIFY(!f.controller->canViewPrompt());
        QSignalSpy notices(f.controller.get(), &GalleryDetailController::centerNotice);
        blockingWait(f.controller->download());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), u"评论后才可以下载"_s);
        QVERIFY(f.savedUrls.isEmpty());
        f.controller->copyPrompt(); // nothing to copy while locked
        QCOMPARE(notices.size(), 1);
    }

    void downloadIsCountedOnlyForASavedFile()
    {
        Fixture f(unlocked());
        // The scripted answer carries 5 where the post held 4, so finding 5 afterwards shows that
        // the controller took over the gateway's answer.
        QJsonObject counted = unlocked();
        counted.insert("download_count", 5);
        f.gateway.on("POST", u"/api/gallery/posts/9/download"_s, ScriptedReply::json(200, counted));

        // saveAnswer is still empty here. The save flow is asked once with the post's relative
        // URL, and no request may follow.
        blockingWait(f.controller->download()); // the dialog was cancelled
        QCOMPARE(f.savedUrls, QStringList{u"/files/gallery/9.png"_s});
        QVERIFY(f.gateway.requests().isEmpty());

        f.saveAnswer = u"/tmp/x.png"_s;
        blockingWait(f.controller->download());
        QCOMPARE(f.gateway.requests().size(), 1);
        QCOMPARE(f.controller->post().value("download_count").toInt(), 5);
        QVERIFY(!f.controller->downloading());
        // The saved PNG carries the prompt the viewer may see, and the post's identity.
        QCOMPARE(f.savedText.first().keyword, u"Description"_s);
        QCOMPARE(f.savedText.first().text, u"雨夜的灯塔"_s);
        // The second entry is compact JSON, compared as exact text, so added spaces or further
        // keys would fail the test.
        QCOMPARE(f.savedText.at(1).text, uR"({"id":"9"})"_s);
    }

    // The three scripted routes are the steps of a successful submission: post the comment, fetch
    // the post again for its prompt, and load the comments.
    void firstCommentUnlocksThePrompt()
    {
        Fixture f;
        f.gateway.on("POST", u"/api/gallery/posts/9/comments"_s, ScriptedReply::json(201, QJsonObject{{"id", "c1"}}));
        f.gateway.on("GET", u"/api/gallery/posts/9"_s, ScriptedReply::json(200, unlocked()));
        f.gateway.on("GET", u"/api/gallery/posts/9/comments"_s,
                     ScriptedReply::json(200, QJsonArray{QJsonObject{{"id", "c1"}, {"content", u"好看"_s}}}));
        f.controller->openComposer();
        // The spaces around the draft must not be sent; the recorded part below holds the trimmed
        // text.
        f.controller->setDraft(u"  好看 "_s);
        blockingWait(f.controller->submitComment());
        const RecordedRequest sent = f.gateway.requests("POST", u"/api/gallery/posts/9/comments"_s).first();
        QCOMPARE(sent.part("content")->data, u"好看"_s.toUtf8());
        // A top-level comment leaves the parent part out altogether instead of sending it empty.
        QVERIFY(!sent.part("parent_comment_id"));
        QVERIFY(f.controller->canViewPrompt());
        QVERIFY(!f.controller->composerOpen());
        QVERIFY(f.controller->draft().isEmpty());
        // The list is polled, since its load may still be running when submitComment() has
        // finished.
        QTRY_COMPARE(f.controller->comments().size(), 1);
    }

    // The comment is stored (201) but fetching the post fails (500). One failure is reported, yet
    // the draft, the reply target and the composer are cleared as after a success, because keeping
    // the text would invite a duplicate comment.
    void failedRefetchDoesNotLeaveTheCommentToSendAgain()
    {
        Fixture f;
        f.gateway.on("POST", u"/api/gallery/posts/9/comments"_s, ScriptedReply::json(201, QJsonObject{{"id", "c1"}}));
        f.gateway.on("GET", u"/api/gallery/posts/9"_s, ScriptedReply::json(500, QJsonObject{{"detail", u"忙"_s}}));
        f.gateway.on("GET", u"/api/gallery/posts/9/comments"_s, ScriptedReply::json(200, QJsonArray{}));
        QSignalSpy failures(f.controller.get(), &GalleryDetailController::failureNotice);
        QSignalSpy replaced(f.controller.get(), &GalleryDetailController::draftReplaced);
        f.controller->replyTo(QJsonObject{{"id", "c0"}, {"display_name", "Ann"}, {"content", u"原话"_s}});
        f.controller->setDraft(u"@Ann 同意"_s);
        blockingWait(f.controller->submitComment());
        QCOMPARE(failures.size(), 1);
        QVERIFY(f.controller->draft().isEmpty());
        QVERIFY(!f.controller->replyToId());
        QVERIFY(!f.controller->composerOpen());
        // An input field follows the controller through this signal, so the last one must carry
        // the empty text as well.
        QCOMPARE(replaced.last().first().toString(), QString());
        QCOMPARE(f.controller->post(), kLocked); // the old post stays
        // With an empty draft a second submit does nothing: both request counts below stay at 1.
        blockingWait(f.controller->submitComment()); // nothing left to send
        QCOMPARE(f.gateway.requests("POST", u"/api/gallery/posts/9/comments"_s).size(), 1);
        QCOMPARE(f.gateway.requests("GET", u"/api/gallery/posts/9/comments"_s).size(), 1);
    }

    // Here the comment itself was refused, so nothing is stored and the text must survive for
    // another try. The sending flag must drop too.
    void rejectedCommentKeepsTheText()
    {
        Fixture f;
        f.gateway.on("POST", u"/api/gallery/posts/9/comments"_s,
                     ScriptedReply::json(422, QJsonObject{{"detail", u"评论太长。"_s}}));
        f.controller->openComposer();
        f.controller->setDraft(u"很长的评论"_s);
        blockingWait(f.controller->submitComment());
        QCOMPARE(f.controller->draft(), u"很长的评论"_s);
        QVERIFY(f.controller->composerOpen());
        QVERIFY(!f.controller->sending());
    }

    // Qt Test runs this function first and then the test of the same name once for each row.
    void replyKeepsATypedMention_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("field");
        QTest::newRow("field already starts with the mention") << u"@Ann 我也觉得"_s << u"@Ann 我也觉得"_s;
        QTest::newRow("other text is replaced") << u"随便写写"_s << u"@Ann "_s;
        QTest::newRow("another mention is replaced") << u"@Bo 嗨"_s << u"@Ann "_s;
    }
    void replyKeepsATypedMention()
    {
        QFETCH(QString, typed);
        QFETCH(QString, field);
        Fixture f;
        f.controller->setDraft(typed);
        // The display name is blank, so the mention falls back to the username and becomes "@Ann
        // ". The id is a JSON number and must come out as the text "41".
        f.controller->replyTo(QJsonObject{{"id", 41}, {"display_name", " "}, {"username", "Ann"}, {"content", u"原话"_s}});
        QCOMPARE(f.controller->draft(), field);
        QCOMPARE(*f.controller->replyToId(), u"41"_s);
        QCOMPARE(*f.controller->replyToContent(), u"原话"_s);
        QVERIFY(f.controller->composerOpen());

        f.gateway.on("POST", u"/api/gallery/posts/9/comments"_s, ScriptedReply::json(201, QJsonObject{}));
        f.gateway.on("GET", u"/api/gallery/posts/9"_s, ScriptedReply::json(200, kLocked));
        f.gateway.on("GET", u"/api/gallery/posts/9/comments"_s, ScriptedReply::json(200, QJsonArray{}));
        blockingWait(f.controller->submitComment());
        // No request was made before the submission, so the first one recorded is the comment's
        // POST.
        QCOMPARE(f.gateway.requests().first().part("parent_comment_id")->data, QByteArray("41"));

        // This object has no name to mention. The reply target was cleared by the submission above
        // and must stay empty.
        f.controller->replyTo(QJsonObject{{"id", 42}}); // nobody to answer: nothing happens
        QVERIFY(!f.controller->replyToId());
    }

    // A count sent as a number or as text goes down by one, 3 to 2; a missing count or zero ends
    // at 0 and doesn't turn negative.
    void deletingACommentCountsDown_data()
    {
        QTest::addColumn<QJsonValue>("count");
        QTest::addColumn<int>("after");
        QTest::newRow("three") << QJsonValue(3) << 2;
        QTest::newRow("as text") << QJsonValue(u"3"_s) << 2;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0;
        QTest::newRow("zero stays zero") << QJsonValue(0) << 0;
    }
    void deletingACommentCountsDown()
    {
        QFETCH(QJsonValue, count);
        QFETCH(int, after);
        QJsonObject post = kLocked;
        if (count.isUndefined())
            post.remove("comment_count");
        else
            post.insert("comment_count", count);
        Fixture f(post);
        f.gateway.on("DELETE", u"/api/gallery/comments/c1"_s, ScriptedReply::empty(204));
        // A JSON null in place of the array must be read as an empty list.
        f.gateway.on("GET", u"/api/gallery/posts/9/comments"_s, ScriptedReply::json(200, QJsonValue()));
        blockingWait(f.controller->deleteComment(QJsonObject{{"id", "c1"}}));
        // toInt() gives 0 for a JSON string, so the "as text" row also proves that the new count
        // is stored as a number.
        QCOMPARE(f.controller->post().value("comment_count").toInt(), after);
        QVERIFY(f.controller->comments().isEmpty());
    }

    // Two empty ids are equal as strings, but they must not make the viewer the owner.
    void ownPostOnlyWithBothIds_data()
    {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("author");
        QTest::addColumn<bool>("own");
        QTest::newRow("same id") << "7" << "7" << true;
        QTest::newRow("both empty") << "" << "" << false;
    }
    void ownPostOnlyWithBothIds()
    {
        QFETCH(QString, viewer);
        QFETCH(QString, author);
        QFETCH(bool, own);
        QJsonObject post = kLocked;
        post.insert("user_id", author);
        Fixture f(post);
        // The viewer changes after the controller was built, so ownership has to follow the
        // current auth state. An owner sees the prompt without having commented.
        f.store->authStateProvider.set(QJsonObject{{"id", viewer}});
        QCOMPARE(f.controller->canViewPrompt(), own);
        QCOMPARE(f.controller->mayDelete(), own);
    }
};

// The moc include that follows is needed because the Q_OBJECT class is defined in this .cpp and
// not in a header.
QTEST_MAIN(GalleryDetailControllerTest)
#include "tst_gallery_detail_controller.moc"
