/*
 * Runs image creation, editing and the recovery of an interrupted request through a real
 * SessionStore and its GatewayClient, with a scripted gateway answering in place of the server.
 * Each test scripts the replies, starts a task through a notifier or the resume job, then checks
 * the requests sent, the holder's state and the values the store publishes. init() builds a fresh
 * folder, gateway, preferences and signed-in store for each test row, and cleanup() takes them
 * down in reverse. Tests share the fixture's members but no results, since m_ends is emptied as
 * well. Later tests cover the capabilities in use and the picked image mode.
 */
#include "api_error.h"
#include "blocking_wait.h"
#include "gateway_exception.h"
#include "image_tasks.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "task_helpers.h"
#include "test_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// QTest carries row data in QVariant, so the types used as columns have to be known to the
// meta-type system before QFETCH can read them back.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)
Q_DECLARE_METATYPE(QList<kavrel::test::ScriptedReply>)
Q_DECLARE_METATYPE(kavrel::ImageTaskKind)

using namespace kavrel;
using namespace kavrel::test;
using namespace std::chrono_literals;

namespace {

// The last segment is a wildcard, so a poll matches whatever request id the client made up or read
// from a stored record.
const QString kStatusRoute = QStringLiteral("/api/images/requests/*");

// Total is fixed at 10 and used follows from it: quota(9) means 1 used, quota(5) means 5. Generate
// and edit get the same entry, so one comparison covers both.
QJsonObject quota(int remaining)
{
    const QJsonObject entry{{"remaining", remaining}, {"total", 10}, {"used", 10 - remaining}, {"is_unlimited", false}};
    return QJsonObject{{"generate", entry}, {"edit", entry}};
}

// Builds a successful reply with one data entry per URL. The quota is filled in with quota(5) when
// the caller passes none, which is why tests expect that value after a plain reply; a test that
// needs a reply without a quota has to build it by hand.
ScriptedReply images(const QStringList &urls, QJsonObject extra = {})
{
    QJsonArray data;
    for (const QString &url : urls)
        data.append(QJsonObject{{"url", url}});
    extra.insert("data", data);
    if (!extra.contains("quota_summary"))
        extra.insert("quota_summary", quota(5));
    return ScriptedReply::json(200, extra);
}

// An item without a URL becomes an empty string instead of being skipped, so it still shows up as
// a difference in the comparison.
QStringList urlsOf(const QList<QJsonObject> &items)
{
    QStringList urls;
    for (const QJsonObject &item : items)
        urls << item.value("url").toString();
    return urls;
}

ImageTaskSettings settings()
{
    return {"1024x1024", "high", "auto", "png", ImageMode::Vip};
}

} // namespace

/// The creation tasks and the resumption of a pending request, over a scripted gateway.
class ImageTasksTest final : public QObject
{
    Q_OBJECT

private:
    // Declared in the order init() creates them: the store comes last because it needs the folder,
    // the gateway's origin and the preferences to exist already.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedGateway> m_gateway;
    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<SessionStore> m_store;
    QList<ImageTaskEnd> m_ends; // the task ends the store reported

    GatewayClient &client() { return m_store->gatewayClient(); }

    // Signs in on both levels: checkAuth() makes the client fetch the scripted user, then the same
    // user is published to the store. Its quota of 9 differs from the 5 in image replies and the 1
    // in a resumed reply, so the source of an energy value can be told.
    void signIn(const QString &id = "7")
    {
        const QJsonObject user{{"id", id}, {"quota_summary", quota(9)}};
        m_gateway->on("GET", "/api/auth/me", ScriptedReply::json(200, user));
        blockingWait(client().checkAuth());
        m_store->publishSignedInUser(user);
    }

    // Scripts the capabilities answer that tells the client whether requests can be recovered. A
    // test that wants recovery calls this again before starting its task, because init() leaves it
    // off.
    void enableRecovery(bool enabled)
    {
        m_gateway->on("GET", "/api/meta/image-capabilities",
                      ScriptedReply::json(200, QJsonObject{{"request_recovery", QJsonObject{{"enabled", enabled}}}}));
    }

    // Returns the prompts in the order the gateway got them, one per request, so both the number
    // of images asked for and the wording of each can be checked.
    QStringList sentPrompts(const QString &path = "/api/images/generate") const
    {
        QStringList prompts;
        for (const RecordedRequest &request : m_gateway->requests("POST", path))
            prompts << request.json.toObject().value("prompt").toString();
        return prompts;
    }

    // Puts a pending request where the client itself looks for one, as compact JSON in a string.
    // The session must still be signed in, so that the key is the one the resumption will read.
    void storeRecord(const QJsonObject &record)
    {
        QVERIFY(m_preferences->setValue(client()._imageRequestStorageKey(),
                                        QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))));
    }

    /// Signs the session out as soon as the gateway sees a request on `path`.
    void signOutOnRequest(const QString &prefix)
    {
        // The store is the context object, so the connection ends with it and cannot outlive the
        // client it signs out.
        connect(m_gateway.get(), &ScriptedGateway::requestReceived, m_store.get(),
                [this, prefix](const RecordedRequest &request) {
                    // The sign-out waits for the next turn of the event loop, so the session is
                    // not cleared from inside the gateway's own signal. A prefix is compared
                    // because status paths end in a request id.
                    if (request.path.startsWith(prefix))
                        QTimer::singleShot(0, m_store.get(), [this] { client().clearLocalSession(); });
                });
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_gateway = std::make_unique<ScriptedGateway>();
        QVERIFY(m_gateway->listen());
        // Preferences and cookies both live in the temporary folder, so a record or session left
        // by one test cannot reach the next.
        m_preferences = std::make_unique<PreferencesStore>(m_dir->filePath("preferences.json"));
        GatewayClient::Config config;
        config.origin = m_gateway->origin();
        config.cookieFolder = m_dir->filePath(".cookies");
        config.imageRequestTiming = {20ms, 2'000ms, 5'000ms};
        m_store = std::make_unique<SessionStore>(*m_preferences, config);
        // One test object serves all rows, so ends reported in an earlier row would otherwise
        // still be in the list.
        m_ends.clear();
        connect(m_store.get(), &SessionStore::imageTaskEnded, this, [this](const ImageTaskEnd &end) { m_ends << end; });
        client().init();
        // Scripted before signing in, so that a read of the capabilities has an answer from the
        // start, and tests begin with recovery off.
        enableRecovery(false);
        signIn();
    }

    void cleanup()
    {
        // The store goes first, while the gateway its client talks to and the preferences it was
        // built on still exist. The folder goes last because the others keep files in it.
        m_store.reset();
        m_gateway.reset();
        m_preferences.reset();
        m_dir.reset();
    }

    void generateTask_data()
    {
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<ScriptedReply>>("replies");
        QTest::addColumn<QStringList>("previous");     // results held before the task
        QTest::addColumn<QStringList>("expectedPrompts");
        QTest::addColumn<QStringList>("expectedUrls"); // empty: the holder shows the failure
        QTest::addColumn<std::optional<QString>>("expectedMessage");
        QTest::addColumn<int>("received"); // images the task itself brought back

        const std::optional<QString> none;
        // A line holding just dashes, here with spaces around them, splits the text into two
        // prompts. The newlines and spaces at the cut must not reach the gateway.
        const QString split = "晨雾中的灯塔\n  ---  \n夜里的灯塔";
        QTest::newRow("one prompt, three images")
            << "猫" << 3 << QList{images({"/files/1.png"}), images({"/files/2.png"}), images({"/files/3.png"})}
            << QStringList() << QStringList({"猫", "猫", "猫"})
            << QStringList({"/files/1.png", "/files/2.png", "/files/3.png"}) << none << 3;
        // With one image, the first part alone is sent and the second is left out.
        QTest::newRow("separated prompt, one image") << split << 1 << QList{images({"/files/1.png"})} << QStringList()
                                                     << QStringList({"晨雾中的灯塔"}) << QStringList({"/files/1.png"})
                                                     << none << 1;
        // Image 1 gets the first part, image 2 the second, and image 3, having no part left, the
        // whole text with its separator. One scripted reply serves all three requests, since the
        // last reply of a sequence repeats; hence the same URL three times.
        QTest::newRow("separated prompt, three images")
            << split << 3 << QList{images({"/files/1.png"})} << QStringList()
            << QStringList({"晨雾中的灯塔", "夜里的灯塔", split})
            << QStringList({"/files/1.png", "/files/1.png", "/files/1.png"}) << none << 3;
        // A reply without a "data" key is read as a single image itself, from its own URL.
        QTest::newRow("top-level url without data")
            << "猫" << 1 << QList{ScriptedReply::json(200, QJsonObject{{"url", "/files/top.png"}})} << QStringList()
            << QStringList({"猫"}) << QStringList({"/files/top.png"}) << none << 1;
        // The presence of "data" decides, not its contents: an empty list means no image, and the
        // URL beside it is ignored. With no earlier results to bring back, the failure goes into
        // the holder and no message is returned.
        QTest::newRow("empty data list beats the top level")
            << "猫" << 1 << QList{ScriptedReply::json(200, QJsonObject{{"data", QJsonArray()}, {"url", "/files/t.png"}})}
            << QStringList() << QStringList({"猫"}) << QStringList() << none << 0;
        // Inline image data becomes a data URL, so the rest of the program can treat it like other
        // results.
        QTest::newRow("base64 image")
            << "猫" << 1 << QList{ScriptedReply::json(200, QJsonObject{{"data", QJsonArray{QJsonObject{{"b64_json", "iVBOR"}}}}})}
            << QStringList() << QStringList({"猫"}) << QStringList({"data:image/png;base64,iVBOR"}) << none << 1;
        // The reply repeats for both requests, each time with one image and one error. The notice
        // counts the reported errors, 2, and not the images missing from the count, which would be
        // 2 - 2 = 0.
        QTest::newRow("errors beside images: partial notice")
            << "猫" << 2 << QList{images({"/files/1.png"}, {{"errors", QJsonArray{"第二张失败"}}})} << QStringList()
            << QStringList({"猫", "猫"}) << QStringList({"/files/1.png", "/files/1.png"})
            << std::optional<QString>("生图已返回 2 张图片，另有 2 张未完成。") << 2;
        // The second request fails, so the third is not sent: two prompts for a count of 3. The
        // image already received stays, and the message joins the number finished with the text
        // for a 500.
        QTest::newRow("second image fails: first kept, rest not asked")
            << "猫" << 3 << QList{images({"/files/1.png"}), ScriptedReply::empty(500)} << QStringList()
            << QStringList({"猫", "猫"}) << QStringList({"/files/1.png"})
            << std::optional<QString>("已完成 1 张，其余未完成：网关暂时不可用，请稍后重试。") << 1;
        // When nothing arrives, the results held before return to the holder and the error is
        // given as the message instead. The task still reports 0 received, though the holder shows
        // one image.
        QTest::newRow("all fail: earlier results come back")
            << "猫" << 1 << QList{ScriptedReply::json(400, QJsonObject{{"detail", "咒文太长"}})}
            << QStringList({"/files/old.png"}) << QStringList({"猫"}) << QStringList({"/files/old.png"})
            << std::optional<QString>("咒文太长") << 0;
        // An error text inside a successful reply is preferred to the general one about no usable
        // image.
        QTest::newRow("no image, gateway's error first")
            << "猫" << 1 << QList{ScriptedReply::json(200, QJsonObject{{"data", QJsonArray()}, {"errors", QJsonArray{"上游没有出图"}}})}
            << QStringList({"/files/old.png"}) << QStringList({"猫"}) << QStringList({"/files/old.png"})
            << std::optional<QString>("上游没有出图") << 0;
    }

    void generateTask()
    {
        QFETCH(QString, prompt);
        QFETCH(int, count);
        QFETCH(QList<ScriptedReply>, replies);
        QFETCH(QStringList, previous);
        QFETCH(QStringList, expectedPrompts);
        QFETCH(QStringList, expectedUrls);
        QFETCH(std::optional<QString>, expectedMessage);
        QFETCH(int, received);

        GenerateImagesNotifier &holder = m_store->generateImagesProvider();
        QList<QJsonObject> previousItems;
        for (const QString &url : previous)
            previousItems.append(QJsonObject{{"url", url}});
        // Fills the holder as if an earlier task had left results, so that a failing row has
        // something to bring back.
        holder.restore(previousItems);
        m_gateway->onSequence("POST", "/api/images/generate", replies);
        QList<int> progress;
        // An empty value means that no task is running, so the list holds counts from this task
        // alone.
        m_store->imageTaskProgressProvider.observe(this, [&progress](const auto &, const auto &current) {
            if (current)
                progress << current->completed;
        });

        const std::optional<QString> message = blockingWait(holder.materialize(prompt, count, settings()));
        // The observer writes to a local list, so it is removed before the first check that could
        // leave the function early.
        m_store->imageTaskProgressProvider.forget(this);

        QCOMPARE(message, expectedMessage);
        QCOMPARE(sentPrompts(), expectedPrompts);
        // The end is reported once, with what this task brought back (not the earlier results).
        QCOMPARE(m_ends, QList<ImageTaskEnd>({{ImageTaskKind::Generate, received, count}}));
        // The batch index has to run 1, 2, 3 in sending order. Going through a variant lets the
        // comparison accept the index whether it is sent as a number or as a string.
        QStringList indexes;
        for (const RecordedRequest &request : m_gateway->requests("POST", "/api/images/generate"))
            indexes << request.json.toObject().value("client_batch_index").toVariant().toString();
        for (int i = 0; i < indexes.size(); ++i)
            QCOMPARE(indexes.at(i), QString::number(i + 1));

        const ImageResults results = holder.state.value();
        // An empty list of expected URLs stands for the error state, where the holder has no
        // results to compare.
        if (expectedUrls.isEmpty()) {
            QVERIFY(results.hasError());
            QCOMPARE(friendlyError(results.error), QString("图片生成失败。未返回可用图片。"));
        } else {
            QVERIFY(results.hasData());
            QCOMPARE(urlsOf(*results.data), expectedUrls);
        }
        // Both values are cleared however the task ended. If the active kind stayed set, the next
        // task would be turned away as a duplicate.
        QCOMPARE(m_store->activeImageTaskProvider.value(), std::nullopt);
        QCOMPARE(m_store->imageTaskProgressProvider.value(), std::nullopt);
        QVERIFY(!progress.isEmpty());
        // Progress is published with 0 done before the first image arrives, so a screen can show
        // the task at once.
        QCOMPARE(progress.first(), 0);
    }

    void resultItemsCarryTheirPrompt()
    {
        m_gateway->on("POST", "/api/images/edit", images({"/files/e.png"}));
        QFile source(m_dir->filePath("in.jpg"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        // The JPEG signature makes the content fit the file's extension. The last escape ends at
        // "j", which is not a hex digit, so the text after it stays intact.
        source.write("\xFF\xD8\xFFjpeg");
        // Closing writes the buffered bytes out before the edit task opens the same file by name.
        source.close();
        // Blank prompts are dropped before counting, so three entries lead to one request and one
        // result, which carries the prompt that was left.
        const std::optional<QString> message = blockingWait(m_store->editImagesProvider().recallPrompts(
            {"  ", "改成水彩", ""}, source.fileName(), settings()));
        QCOMPARE(message, std::nullopt);
        const QList<QJsonObject> items = *m_store->editImagesProvider().state.value().data;
        QCOMPARE(items.size(), 1);
        QCOMPARE(items.first().value("prompt").toString(), QString("改成水彩"));
        QCOMPARE(m_store->energyProvider.value(), quota(5));

        // With nothing but blanks the task fails before sending anything: the number of edit
        // requests stays at the one made above.
        const auto failure = failureOf(m_store->editImagesProvider().recallPrompts({" ", ""}, source.fileName(), settings()));
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("没有可用推荐词。"));
        QCOMPARE(m_gateway->requests("POST", "/api/images/edit").size(), 1);
    }

    void summariesFollowEveryReply()
    {
        const QJsonObject retention{{"generate", QJsonObject{{"total", 80}}}, {"edit", QJsonObject{{"total", 8}}}};
        // The second reply is built by hand because images() would add a quota, and this one must
        // arrive with no summary at all.
        m_gateway->onSequence("POST", "/api/images/generate",
                              {images({"/files/1.png"}, {{"history_retention_quota_summary", retention}}),
                               ScriptedReply::json(200, QJsonObject{{"data", QJsonArray{QJsonObject{{"url", "/x"}}}}})});
        blockingWait(m_store->generateImagesProvider().materialize("猫", 1, settings()));
        QCOMPARE(m_store->energyProvider.value(), quota(5));
        QCOMPARE(m_store->historyRetentionProvider.value(), retention);

        // A reply without summaries: zero quota, the usable retention summary stays.
        blockingWait(m_store->generateImagesProvider().materialize("猫", 1, settings()));
        QCOMPARE(m_store->energyProvider.value(), zeroQuotaSummary());
        QCOMPARE(m_store->historyRetentionProvider.value(), retention);
        // With no summary in the first argument and an empty object in the second, neither is
        // usable, and the default is the last resort.
        QCOMPARE(_historyRetentionSummary(QJsonValue(), QJsonObject()), defaultRetentionSummary());
    }

    void singleTaskRule_data()
    {
        QTest::addColumn<ImageTaskKind>("running");
        QTest::addColumn<ImageTaskKind>("asked");
        QTest::addColumn<QString>("message");
        // Two different kinds give a message naming the one that is running and the one to wait
        // with; asking for the same kind again, as in the last row, gives the warning about
        // submitting twice.
        QTest::newRow("edit during generate") << ImageTaskKind::Generate << ImageTaskKind::Edit
                                              << "生图任务进行中，请等待完成后再开始改图。";
        QTest::newRow("generate during edit") << ImageTaskKind::Edit << ImageTaskKind::Generate
                                              << "改图任务进行中，请等待完成后再开始生图。";
        QTest::newRow("generate during generate") << ImageTaskKind::Generate << ImageTaskKind::Generate
                                                  << "图片任务进行中，请等待完成，避免重复提交。";
    }

    void singleTaskRule()
    {
        QFETCH(ImageTaskKind, running);
        QFETCH(ImageTaskKind, asked);
        QFETCH(QString, message);
        QFile source(m_dir->filePath("in.png"));
        QVERIFY(source.open(QIODevice::WriteOnly));
        source.write("png");
        source.close();
        // The delay keeps the first task unfinished while the second is asked for, whichever kind
        // runs first.
        m_gateway->on("POST", "/api/images/generate", images({"/files/g.png"}).withDelay(200));
        m_gateway->on("POST", "/api/images/edit", images({"/files/e.png"}).withDelay(200));
        const auto start = [&](ImageTaskKind kind) {
            return kind == ImageTaskKind::Edit
                       ? m_store->editImagesProvider().recall("改", source.fileName(), 1, settings())
                       : m_store->generateImagesProvider().materialize("画", 1, settings());
        };
        // Results that a refused generate task must leave alone. They are checked when an edit is
        // running, because a running generate task works on this holder itself.
        m_store->generateImagesProvider().restore({QJsonObject{{"url", "/files/kept.png"}}});

        // The first task is held without being waited for, so it is still running when the second
        // is started and refused.
        auto first = start(running);
        const auto failure = failureOf(start(asked));
        QVERIFY(failure);
        QCOMPARE(failure->message, message);
        // The refusal must not overwrite or clear the running kind, or a third task could slip in
        // beside the first.
        QCOMPARE(m_store->activeImageTaskProvider.value(), std::optional(running));
        if (running == ImageTaskKind::Edit)
            QCOMPARE(urlsOf(*m_store->generateImagesProvider().state.value().data), QStringList({"/files/kept.png"}));

        blockingWait(std::move(first));
        QCOMPARE(m_store->activeImageTaskProvider.value(), std::nullopt);
        // Requests of both kinds are added up, so a refused task that still sent something is
        // noticed whatever its kind.
        const qsizetype posts = m_gateway->requests("POST", "/api/images/generate").size() +
                                m_gateway->requests("POST", "/api/images/edit").size();
        QCOMPARE(posts, 1); // only the first task's image was asked for
    }

    void userChangeDuringTaskWritesNothing_data()
    {
        QTest::addColumn<bool>("recovery");
        QTest::newRow("plain request") << false;
        QTest::newRow("recorded request") << true;
    }

    void userChangeDuringTaskWritesNothing()
    {
        QFETCH(bool, recovery);
        enableRecovery(recovery);
        GenerateImagesNotifier &holder = m_store->generateImagesProvider();
        // The gateway never answers, so nothing but the sign-out can end the wait.
        m_gateway->on("POST", "/api/images/generate",
                      images({"/files/1.png"}).withFault(ScriptedReply::Fault::NeverAnswer));
        signOutOnRequest("/api/images/generate");
        // Taken before the task starts, because after the sign-out both summaries must be just as
        // they were.
        const QJsonObject energy = m_store->energyProvider.value();
        const QJsonObject retention = m_store->historyRetentionProvider.value();

        // The abandoned task ends quietly: no message, no reported end and an empty list instead
        // of an error. Of the two images asked for, the second is never requested, as the user who
        // wanted it is gone.
        const std::optional<QString> message = blockingWait(holder.materialize("猫", 2, settings()));
        QCOMPARE(message, std::nullopt);
        QVERIFY(m_ends.isEmpty());
        QVERIFY(holder.state.value().hasData());
        QVERIFY(holder.state.value().data->isEmpty());
        QCOMPARE(m_store->energyProvider.value(), energy);
        QCOMPARE(m_store->historyRetentionProvider.value(), retention);
        QCOMPARE(m_store->activeImageTaskProvider.value(), std::nullopt);
        QCOMPARE(m_gateway->requests("POST", "/api/images/generate").size(), 1);
    }

    void resumption_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QList<ScriptedReply>>("polls");
        QTest::addColumn<QStringList>("expectedUrls"); // empty: the holder shows expectedError
        QTest::addColumn<QString>("expectedError");
        QTest::addColumn<bool>("recordKept");

        // A status reply wraps the original answer: "status" tells how the request stands, while
        // "response_status" and "response" are what the creation call would have returned.
        const ScriptedReply completed = ScriptedReply::json(
            200, QJsonObject{{"status", "completed"},
                             {"response_status", 200},
                             {"response", QJsonObject{{"data", QJsonArray{QJsonObject{{"url", "/files/r.png"}}}},
                                                      {"quota_summary", quota(1)}}}});
        QTest::newRow("generate record") << "generate" << QList{completed} << QStringList({"/files/r.png"})
                                         << QString() << false;
        // The first poll finds the request still running, so the resumption has to ask again
        // before it gets the image.
        QTest::newRow("edit record") << "edit" << QList{ScriptedReply::json(200, QJsonObject{{"status", "running"}}), completed}
                                     << QStringList({"/files/r.png"}) << QString() << false;
        // A 404 on the status route means the request never reached the server. Nothing is left to
        // wait for, so the record is deleted and the user is told to submit again.
        QTest::newRow("never arrived")
            << "generate" << QList{ScriptedReply::json(404, QJsonObject{{"detail", "图片请求不存在。"}})} << QStringList()
            << "原请求未送达服务器，请重新提交图片生成。" << false;
        // The stored 502 decides the outcome even though the response holds an image. The request
        // is finished all the same, so its record goes.
        QTest::newRow("failed 502 with an image: the failure shows")
            << "edit"
            << QList{ScriptedReply::json(200, QJsonObject{{"status", "failed"},
                                                          {"response_status", 502},
                                                          {"response", QJsonObject{{"data", QJsonArray{QJsonObject{{"url", "/r"}}}}}}})}
            << QStringList() << "网关暂时不可用，请稍后重试。" << false;
        // An unknown status neither confirms nor rules out a result. The record is kept so that a
        // later read can ask again.
        QTest::newRow("status cannot be judged: record stays")
            << "generate" << QList{ScriptedReply::json(200, QJsonObject{{"status", "?"}})} << QStringList()
            << "无法确认图片请求状态，请先查看图片记录。" << true;
    }

    void resumption()
    {
        QFETCH(QString, action);
        QFETCH(QList<ScriptedReply>, polls);
        QFETCH(QStringList, expectedUrls);
        QFETCH(QString, expectedError);
        QFETCH(bool, recordKept);

        // The start lies 90 seconds back, so a progress that used the current time instead would
        // fail the comparison. Milliseconds are written too, or the value read back would differ
        // from this one.
        const QDateTime created = QDateTime::currentDateTimeUtc().addSecs(-90);
        storeRecord({{"request_id", "kavrel_abc"},
                     {"action", action},
                     {"prompt", "被打断的咒文"},
                     {"count", 1},
                     {"created_at", created.toString(Qt::ISODateWithMs)}});
        m_gateway->onSequence("GET", kStatusRoute, polls);
        std::optional<ImageTaskProgress> shown;
        std::optional<ImageTaskKind> activeWhileRunning;
        // The active kind is gone once the job ends, so it is noted inside the observer, together
        // with the first progress published.
        m_store->imageTaskProgressProvider.observe(this, [&](const auto &, const auto &current) {
            if (current && !shown) {
                shown = current;
                activeWhileRunning = m_store->activeImageTaskProvider.value();
            }
        });

        ImageRequestResumeJob &job = m_store->imageRequestResumeProvider();
        job.read();
        QTRY_VERIFY(job.state.value().hasData());
        m_store->imageTaskProgressProvider.forget(this);

        const ImageTaskKind kind = action == "edit" ? ImageTaskKind::Edit : ImageTaskKind::Generate;
        QVERIFY(shown);
        QCOMPARE(shown->kind, kind);
        QCOMPARE(shown->total, 1);
        // The elapsed time continues from the original request and does not restart with the
        // resumption.
        QCOMPARE(shown->startedAt, created);
        QCOMPARE(activeWhileRunning, std::optional(kind));
        // A row expecting an error has no URLs and so reports 0 received, while the total of 1
        // comes from the record.
        QCOMPARE(m_ends, QList<ImageTaskEnd>({{kind, int(expectedUrls.size()), 1}}));
        QCOMPARE(m_store->activeImageTaskProvider.value(), std::nullopt);
        QCOMPARE(m_store->imageTaskProgressProvider.value(), std::nullopt);

        // The two holders have different types, and the conditional needs a common one: casting
        // one side to the shared base lets the other convert to it.
        ImageTaskNotifier &holder = kind == ImageTaskKind::Edit
                                        ? static_cast<ImageTaskNotifier &>(m_store->editImagesProvider())
                                        : m_store->generateImagesProvider();
        ImageTaskNotifier &other = kind == ImageTaskKind::Edit
                                       ? static_cast<ImageTaskNotifier &>(m_store->generateImagesProvider())
                                       : m_store->editImagesProvider();
        if (expectedUrls.isEmpty()) {
            QVERIFY(holder.state.value().hasError());
            QCOMPARE(friendlyError(holder.state.value().error), expectedError);
        } else {
            QCOMPARE(urlsOf(*holder.state.value().data), expectedUrls);
            // The gateway's image has no prompt of its own; the result gets it from the stored
            // record.
            QCOMPARE(holder.state.value().data->first().value("prompt").toString(), QString("被打断的咒文"));
            QCOMPARE(m_store->energyProvider.value(), quota(1));
        }
        // The record's action picks the holder, and the other one must stay empty.
        QVERIFY(other.state.value().data->isEmpty());
        QCOMPARE(m_preferences->contains(client()._imageRequestStorageKey()), recordKept);
        // Resuming only asks for the status. A new creation request would make the image a second
        // time and use up quota again.
        QVERIFY(m_gateway->requests("POST", "/api/images/generate").isEmpty());

        // Read again without invalidation: nothing runs. Invalidated: it runs, and finds what is left.
        const qsizetype polled = m_gateway->requests().size();
        job.read();
        QCOMPARE(m_gateway->requests().size(), polled);
        job.invalidate();
        job.read();
        QTRY_VERIFY(job.state.value().hasData());
        // A second run polls again only where the record was kept; with the record deleted, it
        // finishes without contacting the gateway.
        QCOMPARE(m_gateway->requests().size() > polled, recordKept);
    }

    void resumptionWaitsForTheRunningTask()
    {
        storeRecord({{"request_id", "kavrel_abc"}, {"action", "generate"}, {"prompt", "p"}});
        // Sets the active kind by hand, which is enough to look like a running edit without
        // needing a request in flight.
        m_store->activeImageTaskProvider.set(ImageTaskKind::Edit);
        // The run returns without polling while another task is active, and leaves that task's
        // kind in place when it ends.
        blockingWait(m_store->imageRequestResumeProvider().run());
        QVERIFY(m_gateway->requests("GET", kStatusRoute).isEmpty());
        QCOMPARE(m_store->activeImageTaskProvider.value(), std::optional(ImageTaskKind::Edit));
    }

    void resumptionWithoutReadableStart()
    {
        // The start is not a date, so the current time takes its place, while the count of 3 is
        // still used. One unreadable field does not spoil the rest of the record.
        storeRecord({{"request_id", "kavrel_abc"}, {"action", "generate"}, {"created_at", "gestern"}, {"count", 3}});
        m_gateway->on("GET", kStatusRoute, ScriptedReply::json(200, QJsonObject{{"status", "?"}}));
        std::optional<ImageTaskProgress> shown;
        m_store->imageTaskProgressProvider.observe(this, [&shown](const auto &, const auto &current) {
            if (current)
                shown = current;
        });
        const QDateTime before = QDateTime::currentDateTime();
        blockingWait(m_store->imageRequestResumeProvider().run());
        QVERIFY(shown);
        QCOMPARE(shown->total, 3);
        // The clock is read before the run, so the substituted start cannot be earlier; one
        // millisecond is allowed for rounding.
        QVERIFY(shown->startedAt >= before.addMSecs(-1));
    }

    void signOutDuringResumption()
    {
        storeRecord({{"request_id", "kavrel_abc"}, {"action", "generate"}, {"prompt", "p"}});
        // The poll stays unanswered, so the run can end only through the sign-out.
        m_gateway->on("GET", kStatusRoute,
                      ScriptedReply::json(200, QJsonObject{{"status", "running"}})
                          .withFault(ScriptedReply::Fault::NeverAnswer));
        signOutOnRequest("/api/images/requests/");
        m_store->generateImagesProvider().restore({QJsonObject{{"url", "/files/mine.png"}}});

        blockingWait(m_store->imageRequestResumeProvider().run());
        QVERIFY(m_ends.isEmpty());
        // The interrupted resumption leaves the holder's results as they were, and neither adds an
        // image nor shows an error.
        QCOMPARE(urlsOf(*m_store->generateImagesProvider().state.value().data), QStringList({"/files/mine.png"}));
        QCOMPARE(m_store->activeImageTaskProvider.value(), std::nullopt);
        // The record outlives the sign-out, so the image can still be recovered later. It is
        // looked up by its key's prefix because the client has no signed-in user at this point.
        QVERIFY(m_preferences->keys().filter("pending_image_request_").size() == 1);
    }

    void recoveryStatusTexts()
    {
        enableRecovery(true);
        // A 202 without an image means the request was accepted but has no result yet, so the
        // client turns to polling the status route.
        m_gateway->on("POST", "/api/images/generate", ScriptedReply::json(202, QJsonObject()));
        // Each poll leads to its own text: still running, then unreachable with a 503, then
        // completed, which clears the text. A failed poll does not end the recovery.
        m_gateway->onSequence("GET", kStatusRoute,
                              {ScriptedReply::json(200, QJsonObject{{"status", "running"}}), ScriptedReply::empty(503),
                               ScriptedReply::json(200, QJsonObject{{"status", "completed"},
                                                                    {"response_status", 200},
                                                                    {"response", QJsonObject{{"data", QJsonArray{QJsonObject{{"url", "/r"}}}}}}})});
        QList<std::optional<QString>> texts;
        m_store->imageRecoveryStatusProvider.observe(this, [&texts](const auto &, const auto &current) {
            // Repeats in a row are dropped, so the list shows the changes of text and not how
            // often the value was set.
            if (texts.isEmpty() || texts.last() != current)
                texts << current;
        });
        blockingWait(m_store->generateImagesProvider().materialize("猫", 1, settings()));
        m_store->imageRecoveryStatusProvider.forget(this);
        const std::optional<QString> none;
        QCOMPARE(texts, (QList<std::optional<QString>>{QString("连接中断，正在找回原请求的图片结果，请勿重复提交。"),
                                                        QString("服务器仍在处理原请求，完成后会自动显示图片。"),
                                                        QString("网络暂不可用，恢复连接后会继续找回图片结果。"), none}));
    }

    void capabilitiesHolder()
    {
        // The delay leaves time to look at the store while the first answer is still on its way.
        m_gateway->on("GET", "/api/meta/image-capabilities",
                      ScriptedReply::json(200, QJsonObject{{"max_images_per_request", 2},
                                                           {"request_recovery", QJsonObject{{"enabled", true}}}})
                          .withDelay(50));
        QVERIFY(m_store->imageCapabilitiesProvider.value().isLoading());
        // Before the first answer the built-in limit of 6 applies, so screens have usable options
        // from the start.
        QCOMPARE(m_store->imageCapabilitiesInUse().generate.maxImagesPerRequest, 6); // built-in meanwhile
        m_store->readImageCapabilities();
        m_store->readImageCapabilities(); // one fetch at a time
        QTRY_VERIFY(m_store->imageCapabilitiesProvider.value().hasData());
        QCOMPARE(m_store->imageCapabilitiesInUse().generate.maxImagesPerRequest, 2);
        // The same answer also tells the client whether recovery is on, without a second request.
        QCOMPARE(client().requestRecoveryEnabled(), std::optional<bool>(true));
        QCOMPARE(m_gateway->requests("GET", "/api/meta/image-capabilities").size(), 1);

        // An answer overtaken by an invalidation is dropped; the fresh one is kept.
        m_gateway->on("GET", "/api/meta/image-capabilities",
                      ScriptedReply::json(200, QJsonObject{{"max_images_per_request", 3}}).withDelay(300));
        m_store->invalidateImageCapabilities();
        m_store->readImageCapabilities();
        // Waits until the second request has reached the gateway before the script changes;
        // otherwise that request could be given the reply meant for the third.
        QTRY_COMPARE(m_gateway->requests("GET", "/api/meta/image-capabilities").size(), 2);
        // The sizes are text where a list is needed, so this answer cannot be read and counts as a
        // failed read although its status is 200.
        m_gateway->on("GET", "/api/meta/image-capabilities", ScriptedReply::json(200, QJsonObject{
            {"profile", QJsonObject{{"generate", QJsonObject{{"sizes", "bad"}}}}}}));
        m_store->invalidateImageCapabilities();
        m_store->readImageCapabilities();
        // While they are read again, and after that read failed, the last answer stays in use:
        // the screens never jump to the built-in set and back.
        QVERIFY(m_store->imageCapabilitiesProvider.value().hasData());
        QTRY_COMPARE(m_gateway->requests("GET", "/api/meta/image-capabilities").size(), 3);
        // The overtaken answer comes after 300 ms, so waiting 400 ms gives it time to arrive and
        // do harm. The limit must then still be 2: neither the 3 from that answer nor the built-in
        // 6.
        QTest::qWait(400);
        QVERIFY(m_store->imageCapabilitiesProvider.value().hasData());
        QCOMPARE(m_store->imageCapabilitiesInUse().generate.maxImagesPerRequest, 2);
    }

    void capabilitiesFailingAtTheFirstReadLeaveTheBuiltInSet()
    {
        // Unlike a failed later read, a first read that fails has no earlier answer to fall back
        // on, so the error shows and the built-in limit of 6 stays in use.
        m_gateway->on("GET", "/api/meta/image-capabilities", ScriptedReply::json(500, QJsonObject{}));
        QSignalSpy invalidated(m_store.get(), &SessionStore::imageCapabilitiesInvalidated);
        m_store->readImageCapabilities();
        QTRY_VERIFY(m_store->imageCapabilitiesProvider.value().hasError());
        QCOMPARE(m_store->imageCapabilitiesInUse().generate.maxImagesPerRequest, 6);
        // Announces the invalidation once; the new read is then asked for separately and replaces
        // the error with the answer's limit of 4.
        m_store->invalidateImageCapabilities();
        QCOMPARE(invalidated.size(), 1);
        m_gateway->on("GET", "/api/meta/image-capabilities",
                      ScriptedReply::json(200, QJsonObject{{"max_images_per_request", 4}}));
        m_store->readImageCapabilities();
        QTRY_VERIFY(m_store->imageCapabilitiesProvider.value().hasData());
        QCOMPARE(m_store->imageCapabilitiesInUse().generate.maxImagesPerRequest, 4);
    }

    void pickedModeOutlivedByGateway()
    {
        ImageCapabilities capabilities = ImageCapabilities::builtIn();
        // Both modes stay allowed throughout, so the pick is not lost later for lack of permission
        // but because the current mode changed.
        capabilities.imageModes.allowed = {ImageMode::Vip, ImageMode::General};
        capabilities.imageModes.current = ImageMode::Vip;
        m_store->authStateProvider.set(QJsonObject{{"id", "7"}, {"image_mode", "vip"}});
        // The pick overrides the user's own mode, which is "vip", for as long as the gateway's
        // current mode is the one it was made under.
        m_store->pickImageMode(ImageMode::General, capabilities);
        QCOMPARE(m_store->selectedImageMode(capabilities), ImageMode::General);
        // Asked a second time to show that reading the mode does not use up the pick.
        QCOMPARE(m_store->selectedImageMode(capabilities), ImageMode::General);

        capabilities.imageModes.current = ImageMode::General; // the gateway moved the user
        m_store->authStateProvider.set(QJsonObject{{"id", "7"}, {"image_mode", "vip"}});
        // The picked mode and the gateway's new one are both General, so getting Vip, the user's
        // own mode, proves that the pick was dropped and not merely matched.
        QCOMPARE(m_store->selectedImageMode(capabilities), ImageMode::Vip);
        QVERIFY(m_store->selectedImageModeProvider.value()); // cleared after the current event, not during it
        QTRY_COMPARE(m_store->selectedImageModeProvider.value(), std::nullopt);
        // The mode the pick was based on is cleared with it, so no leftover base can be compared
        // with a later pick.
        QCOMPARE(m_store->selectedImageModeBaseProvider.value(), std::nullopt);
    }
};

// The tests need an event loop for network and timers but no windows, so a core application is
// enough. The class is declared in this source file, which is why its generated meta-object code
// has to be included below.
QTEST_GUILESS_MAIN(ImageTasksTest)
#include "tst_image_tasks.moc"
