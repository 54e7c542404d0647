/*
 * Drives GatewayClient's image calls against a scripted HTTP gateway and checks three things: what
 * goes over the wire, what the caller gets back, and what stays in the preferences store. For
 * every test function and data row, init() builds a fresh folder, store and gateway. The network
 * tests then script the routes, sign a client in through makeClient() and block on its coroutine
 * tasks. Afterwards they read request ids and bodies from the gateway's log and compare them with
 * the outcome. A listener on the gateway samples the store as requests arrive, because the record
 * is often gone by the end. The last two tests feed JSON straight to parsing helpers, without
 * traffic.
 */
#include "blocking_wait.h"
#include "gateway_client.h"
#include "gateway_exception.h"
#include "image_request_resume.h"
#include "preferences_store.h"
#include "scripted_gateway.h"
#include "task_helpers.h"
#include "test_printers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// The data tables below have columns of these types, and Qt Test passes column values through
// QMetaType. The declarations stand outside every namespace because the macro specialises a Qt
// template.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)
Q_DECLARE_METATYPE(QList<kavrel::test::ScriptedReply>)
Q_DECLARE_METATYPE(kavrel::ImageTaskKind)

using namespace kavrel;
using namespace kavrel::test;
using namespace std::chrono_literals;

namespace {

// The wildcard stands for the request id, which the client chooses at run time, so the tests
// cannot script an exact path in advance.
const QString kStatusRoute = QStringLiteral("/api/images/requests/*");
// Eight leading bytes and 64 filler bytes, 72 in all. init() writes them to the source file, and
// the edit rows of faultMatrix() expect exactly these bytes back in the uploaded part.
const QByteArray kPngBytes = QByteArray::fromHex("89504e470d0a1a0a") + QByteArray(64, 'x');

// The reply is an object whose "data" list holds one image. The list is inserted last, so it
// replaces a "data" key that extra may already hold.
ScriptedReply imageReply(int status, const QString &url, QJsonObject extra = {})
{
    extra.insert("data", QJsonArray{QJsonObject{{"url", url}}});
    return ScriptedReply::json(status, extra);
}

// The HTTP status is 200 whatever the body says: the poll itself succeeded, and the state of the
// image request travels in "status".
ScriptedReply pollStatus(const QString &status, QJsonObject extra = {})
{
    extra.insert("status", status);
    return ScriptedReply::json(200, extra);
}

// The outcome of the original request is nested: response_status is the status it ended with, and
// response is its body. The status is a QJsonValue, not an int, so that rows can also send
// fractions, huge numbers and text.
ScriptedReply finished(const QString &status, const QJsonValue &responseStatus, const QJsonObject &response)
{
    return pollStatus(status, {{"response_status", responseStatus}, {"response", response}});
}

QJsonObject imageBody(const QString &url)
{
    return QJsonObject{{"data", QJsonArray{QJsonObject{{"url", url}}}}};
}

// The gateway's answer for an id it does not know. A live call is expected to submit again after
// it, while a resumed record is expected to end in an error.
ScriptedReply unknownRequest()
{
    return ScriptedReply::json(404, QJsonObject{{"detail", "图片请求不存在。"}});
}

// Used both to script the submission route and to look it up in the log, so the two cannot drift
// apart. Any kind other than Edit maps to the generate route.
QString submitPath(ImageTaskKind kind)
{
    return kind == ImageTaskKind::Edit ? QStringLiteral("/api/images/edit") : QStringLiteral("/api/images/generate");
}

} // namespace

/// Image requests against a scripted gateway: the wire format, and the recovery of answers lost
/// to broken connections. Every case checks the same invariants: no image the gateway produced is
/// lost, one request id is never run as two requests, and the record of a request exists exactly
/// until its outcome is known.
class ImageRequestsTest final : public QObject
{
    Q_OBJECT

private:
    // These three are replaced before each test, so no cookie, record, route or log entry carries
    // over from one data row to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedGateway> m_gateway;
    // Clients are given a raw pointer to this store. A test that swaps the store has to do so
    // before it makes the client that will use it, or after the earlier client is gone.
    std::unique_ptr<PreferencesStore> m_preferences;
    /// Whether the record existed when each request arrived, in arrival order.
    QList<bool> m_recordAtArrival;

    // init() creates this file. Its base name matters, because faultMatrix() expects "source.png"
    // as the file name of the uploaded part.
    QString imagePath() const { return m_dir->filePath("source.png"); }

    // Returns a client that is already signed in. The sign-in route must be scripted before
    // checkAuth() asks for it, and the user id it answers becomes the last part of the storage
    // key, so _imageRequestStorageKey() is read only after this. Calling it twice with the same id
    // in one test gives two clients that share cookies, store and key.
    std::unique_ptr<GatewayClient> makeClient(const QString &userId = "7")
    {
        GatewayClient::Config config;
        config.origin = m_gateway->origin();
        config.cookieFolder = m_dir->filePath(".cookies");
        config.preferences = m_preferences.get();
        config.imageRequestTiming = {20ms, 2'000ms, 5'000ms};
        auto client = std::make_unique<GatewayClient>(nullptr, config);
        client->init();
        m_gateway->on("GET", "/api/auth/me", ScriptedReply::json(200, QJsonObject{{"id", userId}}));
        blockingWait(client->checkAuth());
        return client;
    }

    // The tests that need this call it before makeClient(), so the answer is in place whenever the
    // client asks for it.
    void enableRecovery(bool enabled)
    {
        m_gateway->on("GET", "/api/meta/image-capabilities",
                      ScriptedReply::json(200, QJsonObject{{"request_recovery", QJsonObject{{"enabled", enabled}}}}));
    }

    // Sends one fixed request of either kind. Other tests rely on the values: faultMatrix()
    // expects batch index 2 and the general mode in the edit form, and newClientResumesTheRecord()
    // expects the generate prompt in the stored record. The task works on the client, which has to
    // outlive it.
    QCoro::Task<QJsonObject> call(GatewayClient &client, ImageTaskKind kind)
    {
        if (kind == ImageTaskKind::Edit)
            return client.recall("改成夜景", imagePath(), "1024x1024", "high", "auto", "png", 2, ImageMode::General);
        return client.materialize("一只猫", "1024x1024", "high", "auto", "png", 2, ImageMode::Vip);
    }

    // One entry per logged POST, in log order. A POST without the header adds an empty string
    // instead of being skipped, so the size of the list is also the number of submissions.
    [[nodiscard]] QStringList submittedIds(ImageTaskKind kind) const
    {
        QStringList ids;
        for (const RecordedRequest &request : m_gateway->requests("POST", submitPath(kind)))
            ids << QString::fromUtf8(request.header("X-Image-Request-Id"));
        return ids;
    }

    // Cuts the id out of each poll's path: "/api/images/requests/kavrel_ab" gives "kavrel_ab". It
    // goes through the whole log, so call clearLog() first when earlier polls should not count.
    [[nodiscard]] QStringList polledIds() const
    {
        QStringList ids;
        for (const RecordedRequest &request : m_gateway->requests()) {
            if (request.path.startsWith("/api/images/requests/"))
                ids << request.path.mid(QStringLiteral("/api/images/requests/").size());
        }
        return ids;
    }

    /// One id for every submission and every poll, in the product's form.
    void verifyOneRequestId(ImageTaskKind kind)
    {
        // Submissions come first, so ids.first() is the id of the first submission if there was
        // one. Its form is checked once, and comparing the others with it covers theirs. A failed
        // check returns only from this helper: Qt Test marks the test as failed, but the caller
        // runs on.
        const QStringList ids = submittedIds(kind) + polledIds();
        QVERIFY(!ids.isEmpty());
        static const QRegularExpression form("^kavrel_[0-9a-f]{40}$");
        QVERIFY2(form.match(ids.first()).hasMatch(), qPrintable(ids.first()));
        for (const QString &id : ids)
            QCOMPARE(id, ids.first());
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // When a check in init() fails, Qt Test does not run the test function, so the tests can
        // take the folder, the file and the listening gateway for granted.
        QVERIFY(m_dir->isValid());
        QFile image(imagePath());
        QVERIFY(image.open(QIODevice::WriteOnly));
        image.write(kPngBytes);
        image.close();
        m_preferences = std::make_unique<PreferencesStore>(m_dir->filePath("preferences.json"));
        m_gateway = std::make_unique<ScriptedGateway>();
        QVERIFY(m_gateway->listen());
        m_recordAtArrival.clear();
        // Notes whether a record existed at the moment each image request arrived. Looking at the
        // end would not do, since a settled request has had its record removed. Sign-in and
        // capability requests lie outside this prefix and are not noted. The lambda reaches the
        // store through this, so it follows a test that replaces m_preferences.
        connect(m_gateway.get(), &ScriptedGateway::requestReceived, this, [this](const RecordedRequest &request) {
            if (request.path.startsWith("/api/images/"))
                m_recordAtArrival << !m_preferences->keys().filter("pending_image_request_").isEmpty();
        });
    }

    // The gateway goes first because its signal handler reads m_preferences. The folder goes last
    // because the store's file lies inside it.
    void cleanup()
    {
        m_gateway.reset();
        m_preferences.reset();
        m_dir.reset();
    }

    // The columns work together. A URL without an error means full success, a URL with an error
    // means a partial result, and an error without a URL means the call throws. The fourth
    // combination, both empty, would expect a failure with an empty message and is not used.
    void faultMatrix_data()
    {
        QTest::addColumn<ImageTaskKind>("kind");
        QTest::addColumn<QList<ScriptedReply>>("submitReplies");
        QTest::addColumn<QList<ScriptedReply>>("pollReplies");
        QTest::addColumn<QString>("expectedUrl");   // empty: the call fails
        QTest::addColumn<QString>("expectedError"); // failure message, or the partial result's error
        QTest::addColumn<bool>("recordKept");
        QTest::addColumn<int>("submissions"); // 0: at least one (Qt may resend a POST whose connection dropped)

        const QString url = "/files/a.png";
        const ScriptedReply accepted = ScriptedReply::json(202, QJsonObject{{"status", "running"}});
        const ScriptedReply completed = finished("completed", 200, imageBody(url));
        const QJsonObject failedWithImage{{"data", QJsonArray{QJsonObject{{"url", url}}}}, {"detail", "上游中途失败"}};
        // The same message appears as "detail" and in "errors", beside a blank entry. The row
        // using it expects a single error, which shows that duplicates and blanks are dropped.
        const QJsonObject directFailure{{"data", QJsonArray{QJsonObject{{"url", url}}}},
                                        {"detail", "第二张失败"},
                                        {"errors", QJsonArray{"第二张失败", " "}}};

        // Every scenario runs for both kinds, since generate sends a JSON body and edit a
        // multipart form but both are expected to recover alike.
        for (const ImageTaskKind kind : {ImageTaskKind::Generate, ImageTaskKind::Edit}) {
            const QByteArray prefix = kind == ImageTaskKind::Edit ? "edit: " : "generate: ";
            // The prefix keeps the tags of the two kinds distinct. The joined name is a temporary
            // that lasts only until newRow() returns, which is enough because Qt Test keeps its
            // own copy of the tag.
            const auto row = [&](const char *name) -> QTestData & { return QTest::newRow((prefix + name).constData()); };
            row("direct answer") << kind << QList{imageReply(200, url)} << QList{completed} << url << QString() << false
                                 << 1;
            row("dropped before the answer")
                << kind << QList{ScriptedReply::dropped()} << QList{completed} << url << QString() << false << 0;
            // The status line says 200, but the body breaks off. The client cannot use the half
            // answer and has to poll; the first poll says "running", so it must also go on after
            // that.
            row("dropped in the middle of the answer")
                << kind << QList{imageReply(200, url).withFault(ScriptedReply::Fault::DropMidBody)}
                << QList{pollStatus("running"), completed} << url << QString() << false << 0;
            row("202, running, completed") << kind << QList{accepted}
                                           << QList{pollStatus("running"), pollStatus("running"), completed} << url
                                           << QString() << false << 1;
            // A 200 alone does not count as an answer. Without a "data" list the client is
            // expected to poll for the stored result, and not to submit a second time.
            row("answer without data list") << kind << QList{ScriptedReply::json(200, QJsonObject{{"ok", true}})}
                                            << QList{completed} << url << QString() << false << 1;
            // These replies come from a proxy and say nothing about the request itself, which may
            // still be running. The client therefore polls, and one submission has to be enough.
            for (const int status : {502, 503, 504}) {
                row(qPrintable(QString("%1, then completed").arg(status)))
                    << kind << QList{ScriptedReply::text(status, "proxy")} << QList{completed} << url << QString()
                    << false << 1;
            }
            // The 502 leaves the outcome open, and the 404 from the poll then settles that the
            // request never arrived. Only now is a second submission right. It takes the second
            // scripted reply, which carries the image, and makes the count 2.
            row("gateway never got it: sent again with the same id")
                << kind << QList{ScriptedReply::text(502, "proxy"), imageReply(200, url)} << QList{unknownRequest()}
                << url << QString() << false << 2;
            // A 503, a broken connection and a 504 on the poll are all temporary: the client keeps
            // polling until the fourth reply completes the request.
            row("polls failing for a while")
                << kind << QList{accepted}
                << QList{ScriptedReply::text(503, "busy"), ScriptedReply::dropped(), ScriptedReply::text(504, "slow"),
                         completed}
                << url << QString() << false << 1;
            row("failed with one image: partial")
                << kind << QList{accepted} << QList{finished("failed", 502, failedWithImage)} << url
                << QString("上游中途失败") << false << 1;
            // The gateway's "Field required" does not reach the user as it is. The client replaces
            // it with its own Chinese message, so the expected text differs from the scripted
            // detail.
            row("failed without image") << kind << QList{accepted}
                                        << QList{finished("failed", 422, QJsonObject{{"detail", "Field required"}})}
                                        << QString() << QString("请完整填写必填信息。") << false << 1;
            // A status that is no number an int can hold is no success: not below 400.
            for (const QJsonValue &status : {QJsonValue(1e10), QJsonValue(1e300), QJsonValue(-1e300),
                                             QJsonValue("soon")}) {
                // The value goes into the row's tag to keep the tags apart: 1e10 is shown as
                // "1e+10", and the text value as itself. 1e10 is beyond the range of an int, and
                // -1e300 would pass a plain "below 400" comparison, which is why both are tried.
                const QString shown = status.isString() ? status.toString() : QString::number(status.toDouble());
                row(qPrintable(QString("failed, status %1, with one image: partial").arg(shown)))
                    << kind << QList{accepted} << QList{finished("failed", status, failedWithImage)} << url
                    << QString("上游中途失败") << false << 1;
                // The word "completed" does not make a success here. With an unusable status and
                // no image the call must fail with the body's translated detail, and the record
                // goes, because the outcome is known.
                row(qPrintable(QString("completed, status %1, without image").arg(shown)))
                    << kind << QList{accepted}
                    << QList{finished("completed", status, QJsonObject{{"detail", "Field required"}})} << QString()
                    << QString("请完整填写必填信息。") << false << 1;
            }
            // The fraction is cut off, not refused: 200.9 becomes 200, which is below 400, so the
            // image is returned as a full success without an error.
            row("completed, status 200.9 truncated")
                << kind << QList{accepted} << QList{finished("completed", 200.9, imageBody(url))} << url << QString()
                << false << 1;
            // "interrupted" is a final state even though it brings no response. The record is
            // removed, and the detail, if there is one, becomes the message; the next row covers
            // the fallback text.
            row("interrupted with detail") << kind << QList{accepted}
                                           << QList{pollStatus("interrupted", {{"detail", "网关重启，任务中断。"}})}
                                           << QString() << QString("网关重启，任务中断。") << false << 1;
            row("interrupted without detail")
                << kind << QList{accepted} << QList{pollStatus("interrupted")} << QString()
                << QString("图片结果尚未确认，请先查看图片记录。") << false << 1;
            // A status the client does not know proves nothing about the outcome. The call ends
            // with an error, but the record stays so that the request can still be resumed later.
            row("unknown status keeps the record")
                << kind << QList{accepted} << QList{pollStatus("paused")} << QString()
                << QString("无法确认图片请求状态，请先查看图片记录。") << true << 1;
            // Unlike a 503 or 504, a 500 on the poll ends the call at once. It says nothing about
            // the image request either, so the record is kept.
            row("poll answering 500 keeps the record")
                << kind << QList{accepted} << QList{ScriptedReply::text(500, "")} << QString()
                << QString("网关暂时不可用，请稍后重试。") << true << 1;
            // A 500 that brings images is used directly as a partial result. The expected error
            // text, which the completed poll reply does not contain, shows that the answer came
            // from the submission.
            row("direct 500 with images: partial, errors once")
                << kind << QList{ScriptedReply::json(500, directFailure)} << QList{completed} << url
                << QString("第二张失败") << false << 1;
            // faultMatrix() recognises this row by the words "naming this request" in its tag and
            // then ignores submitReplies, so renaming the row changes what it tests. The poll
            // route would deliver an image; a client that polled in spite of the final answer
            // would succeed and fail the row.
            row("failure naming this request is final")
                << kind << QList{ScriptedReply::json(503, QJsonObject{{"detail", "线路忙"}})} << QList{completed}
                << QString() << QString("线路忙") << false << 1;
        }
    }

    void faultMatrix()
    {
        QFETCH(ImageTaskKind, kind);
        QFETCH(QList<ScriptedReply>, submitReplies);
        QFETCH(QList<ScriptedReply>, pollReplies);
        QFETCH(QString, expectedUrl);
        QFETCH(QString, expectedError);
        QFETCH(bool, recordKept);
        QFETCH(int, submissions);

        enableRecovery(true);
        auto client = makeClient();
        const QString key = client->_imageRequestStorageKey();
        // The reply has to repeat an id that exists only once the request has arrived. A table
        // cannot hold that, so this row needs a handler in place of a fixed sequence.
        const bool namesRequest = QByteArray(QTest::currentDataTag()).contains("naming this request");
        if (namesRequest) {
            // The gateway's failure carries the id of the very request: final, even with a 503.
            m_gateway->on("POST", submitPath(kind), [](const RecordedRequest &request) {
                return ScriptedReply::json(503, QJsonObject{{"detail", "线路忙"},
                                                            {"image_request_id",
                                                             QString::fromUtf8(request.header("X-Image-Request-Id"))}});
            });
        } else {
            m_gateway->onSequence("POST", submitPath(kind), submitReplies);
        }
        m_gateway->onSequence("GET", kStatusRoute, pollReplies);

        // Exactly one of the two is set after the try block: the result when the call returns, the
        // failure when it throws a GatewayException.
        std::optional<QJsonObject> result;
        std::optional<GatewayException> failure;
        try {
            result = blockingWait(call(*client, kind));
        } catch (const GatewayException &e) {
            failure = e;
        }

        if (expectedUrl.isEmpty()) {
            QVERIFY2(failure, "the call should fail");
            QCOMPARE(failure->message, expectedError);
        } else {
            QVERIFY2(result, failure ? qPrintable(failure->message) : "no result");
            QCOMPARE(result->value("data").toArray().at(0).toObject().value("url").toString(), expectedUrl);
            // A full success must not contain the partial_success key at all, not even with the
            // value false.
            if (expectedError.isEmpty()) {
                QVERIFY(!result->contains("partial_success"));
            } else {
                QCOMPARE(result->value("partial_success"), QJsonValue(true));
                QCOMPARE(result->value("errors").toArray(), QJsonArray{expectedError});
            }
        }

        verifyOneRequestId(kind);
        const int submitted = int(submittedIds(kind).size());
        // Zero in the table means that the exact count is not checked. verifyOneRequestId() has
        // already made sure that whatever was sent used one id.
        if (submissions > 0)
            QCOMPARE(submitted, submissions);
        QCOMPARE(m_preferences->contains(key), recordKept);
        // The record was on disk whenever the gateway was asked anything about the request.
        QVERIFY(!m_recordAtArrival.isEmpty());
        // One false entry is enough to fail: it would mean that an image request reached the
        // gateway while the store held no record to recover it from.
        QVERIFY(!m_recordAtArrival.contains(false));

        if (kind == ImageTaskKind::Edit) {
            // Each send carries the whole form, the file included (a resend builds it afresh).
            for (const RecordedRequest &request : m_gateway->requests("POST", submitPath(kind))) {
                if (request.parts.isEmpty())
                    continue; // a connection dropped while the body was on its way
                QStringList names;
                for (const RecordedRequest::Part &part : request.parts)
                    names << QString::fromUtf8(part.name);
                // Both the names and their order are fixed. A part that is added, dropped or moved
                // in the form fails here.
                QCOMPARE(names, QStringList({"prompt", "n", "size", "quality", "background", "output_format",
                                             "response_format", "client_batch_index", "image_mode", "image"}));
                QCOMPARE(request.part("client_batch_index")->data, QByteArray("2"));
                QCOMPARE(request.part("image_mode")->data, QByteArray("general"));
                QCOMPARE(request.part("image")->fileName, QString("source.png"));
                QCOMPARE(request.part("image")->contentType, QByteArray("image/png"));
                QCOMPARE(request.part("image")->data, kPngBytes);
            }
        }
    }

    // Compares the body byte for byte, which also fixes the order of the keys; a QJsonObject would
    // write them sorted. The 3 passed in is the batch index, while "n" stays 1. Without a mode,
    // image_mode is left out altogether, and the prompt appears as plain UTF-8, not as an escape
    // sequence.
    void generateBody()
    {
        enableRecovery(true);
        auto client = makeClient();
        m_gateway->on("POST", "/api/images/generate", imageReply(200, "/files/x.png"));
        blockingWait(client->materialize("猫", "1024x1024", "high", "auto", "webp", 3, std::nullopt));
        const RecordedRequest request = m_gateway->requests("POST", "/api/images/generate").first();
        QCOMPARE(request.body, QByteArray(R"({"prompt":"猫","n":1,"size":"1024x1024","quality":"high",)"
                                          R"("background":"auto","output_format":"webp","response_format":"url",)"
                                          R"("client_batch_index":3})"));
    }

    // With recovery off the call must leave no trace of it: no id header, no active recovery, and
    // nothing at all in the store, which is why the whole key list is checked and not just the
    // request's key.
    void recoveryDisabled()
    {
        enableRecovery(false);
        auto client = makeClient();
        m_gateway->on("POST", "/api/images/generate", imageReply(200, "/files/x.png"));
        const QJsonObject result = blockingWait(call(*client, ImageTaskKind::Generate));
        QCOMPARE(result.value("data").toArray().size(), 1);
        QVERIFY(m_gateway->requests("POST", "/api/images/generate").first().header("X-Image-Request-Id").isEmpty());
        QVERIFY(m_preferences->keys().isEmpty());
        QVERIFY(!client->activeRecovery());

        // Without recovery a broken connection is reported, not polled for.
        m_gateway->on("POST", "/api/images/generate", ScriptedReply::dropped());
        const auto failure = failureOf(call(*client, ImageTaskKind::Generate));
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("暂时连接不上网关，请检查网络后重试。"));
        QVERIFY(m_gateway->requests("GET", kStatusRoute).isEmpty());
        QVERIFY(m_preferences->keys().isEmpty());
    }

    // The unknown status "paused" makes the first call fail and leaves its record behind. The
    // second call is of the other kind, which shows that generate and edit share one record.
    // Clearing the log in between lets the last check demand that the refusal causes no request
    // whatever, not even one for the capabilities.
    void pendingRecordRefusesNewRequestsWithoutTraffic()
    {
        enableRecovery(true);
        auto client = makeClient();
        m_gateway->on("POST", "/api/images/generate", ScriptedReply::json(202, QJsonObject()));
        m_gateway->on("GET", kStatusRoute, pollStatus("paused"));
        QVERIFY(failureOf(call(*client, ImageTaskKind::Generate)));
        m_gateway->clearLog();

        const auto failure = failureOf(call(*client, ImageTaskKind::Edit));
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("已有图片结果等待找回，请先恢复原请求。"));
        QVERIFY(m_gateway->requests().isEmpty());
    }

    void storageKeyPerGatewayAndUser()
    {
        auto client = makeClient("42");
        // arg() replaces only the lowest-numbered place marker, here %1. It therefore leaves %2F
        // and %3A alone, although they look like markers 2 and 3. With port 8080 the key ends in
        // "%3A8080_42".
        QCOMPARE(client->_imageRequestStorageKey(),
                 QString("pending_image_request_http%3A%2F%2F127.0.0.1%3A%1_42").arg(m_gateway->port()));

        // Another gateway origin keeps its own record for the same user id.
        ScriptedGateway other;
        QVERIFY(other.listen());
        GatewayClient::Config config;
        config.origin = other.origin();
        config.cookieFolder = m_dir->filePath(".cookies-other");
        config.preferences = m_preferences.get();
        GatewayClient second(nullptr, config);
        second.init();
        // The id is a number here but text in makeClient(). Both keys end in "_42", so the JSON
        // type of the id makes no difference to the key.
        other.on("GET", "/api/auth/me", ScriptedReply::json(200, QJsonObject{{"id", 42}}));
        blockingWait(second.checkAuth());
        QVERIFY(second._imageRequestStorageKey() != client->_imageRequestStorageKey());
        QVERIFY(second._imageRequestStorageKey().endsWith("_42"));
    }

    // Each value lacks a usable request id in its own way. The last one holds a proper id but is
    // stored as an object, whereas the client expects the record as JSON text.
    void unreadableRecordIsDiscarded_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::newRow("not JSON") << QJsonValue("{request_id: ");
        QTest::newRow("not an object") << QJsonValue(R"(["kavrel_1"])");
        QTest::newRow("no request id") << QJsonValue(R"({"action": "generate"})");
        QTest::newRow("numeric request id") << QJsonValue(R"({"request_id": 12})");
        QTest::newRow("stored as an object, not as text") << QJsonValue(QJsonObject{{"request_id", "kavrel_1"}});
    }

    void unreadableRecordIsDiscarded()
    {
        QFETCH(QJsonValue, stored);
        enableRecovery(true);
        auto client = makeClient();
        const QString key = client->_imageRequestStorageKey();
        QVERIFY(m_preferences->setValue(key, stored));

        // Asking for the pending request is what discards the bad record: the key is gone right
        // afterwards, and the recovery that follows finds nothing to do.
        QCOMPARE(blockingWait(client->pendingImageRequest()), std::nullopt);
        QVERIFY(!m_preferences->contains(key));
        QCOMPARE(blockingWait(client->recoverPendingImageRequest()), std::nullopt);

        // And it never blocks new work.
        QVERIFY(m_preferences->setValue(key, stored));
        // The bad record is put back first, so this call meets it without a pendingImageRequest()
        // before it. A readable record would have made the call refuse. The last check also covers
        // the record the call wrote for itself.
        m_gateway->on("POST", "/api/images/generate", imageReply(200, "/files/x.png"));
        const QJsonObject result = blockingWait(call(*client, ImageTaskKind::Generate));
        QCOMPARE(result.value("data").toArray().size(), 1);
        QVERIFY(!m_preferences->contains(key));
    }

    void recordThatCannotBeWrittenStopsTheRequest()
    {
        enableRecovery(true);
        // The store's folder turns into a file: every write fails from now on.
        const QString folder = m_dir->filePath("locked");
        // The new store must be in place before makeClient(), which hands its pointer to the
        // client.
        m_preferences = std::make_unique<PreferencesStore>(folder + "/preferences.json");
        auto client = makeClient();
        // removeRecursively() also returns true if the folder does not exist, so this holds
        // whether or not the store has created it. With a plain file at that path, nothing can be
        // created below it, even by a privileged user whom read-only permissions would not stop.
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        const auto failure = failureOf(call(*client, ImageTaskKind::Generate));
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("无法保存图片请求，请稍后重试。"));
        // The record comes before the submission. If it cannot be saved, nothing may be sent,
        // because a lost answer could not be recovered later.
        QVERIFY(m_gateway->requests("POST", "/api/images/generate").isEmpty());
    }

    void signOutWhilePolling_data()
    {
        QTest::addColumn<ImageTaskKind>("kind");
        QTest::addColumn<bool>("pollHangs");
        QTest::newRow("generate, between polls") << ImageTaskKind::Generate << false;
        QTest::newRow("generate, poll in flight") << ImageTaskKind::Generate << true;
        QTest::newRow("edit, poll in flight") << ImageTaskKind::Edit << true;
    }

    void signOutWhilePolling()
    {
        QFETCH(ImageTaskKind, kind);
        QFETCH(bool, pollHangs);
        enableRecovery(true);
        auto client = makeClient();
        const QString key = client->_imageRequestStorageKey();
        m_gateway->on("POST", submitPath(kind), ScriptedReply::json(202, QJsonObject()));
        m_gateway->on("GET", kStatusRoute,
                      pollHangs ? pollStatus("running").withFault(ScriptedReply::Fault::NeverAnswer)
                                : pollStatus("running"));
        // Signs the user out as soon as a poll arrives. The zero timer puts this off until control
        // is back in the event loop, outside the gateway's signal. With the client as context
        // object, both the connection and a waiting timer end with the client.
        connect(m_gateway.get(), &ScriptedGateway::requestReceived, client.get(),
                [&client](const RecordedRequest &request) {
                    if (request.path.startsWith("/api/images/requests/"))
                        QTimer::singleShot(0, client.get(), [&client] { client->clearLocalSession(); });
                });

        QElapsedTimer clock;
        clock.start();
        const auto failure = failureOf(call(*client, kind));
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("当前会话已结束；原图片请求保留在原账号下。"));
        // The limit lies below the 2 and 5 second durations set in makeClient(), so a call that
        // waited for either of them to run out would fail here.
        QVERIFY2(clock.elapsed() < 1'500, "the call must end at once, not at the poll's time-out");
        QVERIFY(m_preferences->contains(key));

        // The same user signing in again finds the request waiting.
        blockingWait(client->checkAuth());
        const std::optional<QJsonObject> pending = blockingWait(client->pendingImageRequest());
        QVERIFY(pending);
        // The stored action must be the text for the kind that was sent, and the time must carry
        // milliseconds and end in "Z", which marks it as UTC.
        QCOMPARE(pending->value("action").toString(), imageTaskKindValue(kind));
        QCOMPARE(pending->value("count"), QJsonValue(1));
        QVERIFY(QDateTime::fromString(pending->value("created_at").toString(), Qt::ISODateWithMs).isValid());
        QVERIFY(pending->value("created_at").toString().endsWith("Z"));
    }

    void newClientResumesTheRecord_data()
    {
        QTest::addColumn<QList<ScriptedReply>>("pollReplies");
        QTest::addColumn<QString>("expectedError"); // empty: the stored answer comes back
        QTest::addColumn<bool>("recordKept");
        QTest::newRow("completed") << QList{pollStatus("running"), finished("completed", 200, imageBody("/files/r.png"))}
                                   << QString() << false;
        // Here resuming differs from a live call, which would submit again after the same 404. The
        // user is asked to do it instead, and the record is dropped because nothing is left to
        // recover.
        QTest::newRow("never arrived") << QList{unknownRequest()}
                                       << QString("原请求未送达服务器，请重新提交图片生成。") << false;
        // The same kind of answer gives a live call a partial result. A resumed request reports
        // only the error, and the record goes because the failure is final.
        QTest::newRow("failed with an image: no partial result")
            << QList{finished("failed", 502, QJsonObject{{"data", QJsonArray{QJsonObject{{"url", "/files/r.png"}}}},
                                                         {"detail", "上游中途失败"}})}
            << QString("上游中途失败") << false;
        QTest::newRow("unknown status") << QList{pollStatus("paused")}
                                        << QString("无法确认图片请求状态，请先查看图片记录。") << true;
    }

    void newClientResumesTheRecord()
    {
        QFETCH(QList<ScriptedReply>, pollReplies);
        QFETCH(QString, expectedError);
        QFETCH(bool, recordKept);
        enableRecovery(true);
        QString requestId;
        {
            // The first program stops while the gateway is still working.
            auto first = makeClient();
            m_gateway->on("POST", "/api/images/generate", ScriptedReply::json(202, QJsonObject()));
            m_gateway->on("GET", kStatusRoute, pollStatus("running").withFault(ScriptedReply::Fault::NeverAnswer));
            // Signing out ends the hanging call but leaves the record, as a stopped program would.
            // The block then destroys the first client before its store is replaced.
            connect(m_gateway.get(), &ScriptedGateway::requestReceived, first.get(),
                    [&first](const RecordedRequest &request) {
                        if (request.path.startsWith("/api/images/requests/"))
                            QTimer::singleShot(0, first.get(), [&first] { first->clearLocalSession(); });
                    });
            QVERIFY(failureOf(call(*first, ImageTaskKind::Generate)));
            requestId = submittedIds(ImageTaskKind::Generate).first();
        }
        // Removes the first client's submission and polls from the log, so the checks at the end
        // see only what the second client sent.
        m_gateway->clearLog();

        // The next program, over the same folders, resumes it without submitting anything.
        m_preferences = std::make_unique<PreferencesStore>(m_dir->filePath("preferences.json"));
        auto next = makeClient();
        m_gateway->onSequence("GET", kStatusRoute, pollReplies);
        const std::optional<QJsonObject> pending = blockingWait(next->pendingImageRequest());
        QVERIFY(pending);
        QCOMPARE(pending->value("request_id").toString(), requestId);
        QCOMPARE(pending->value("prompt").toString(), QString("一只猫"));

        std::optional<QJsonObject> result;
        std::optional<GatewayException> failure;
        try {
            result = blockingWait(next->recoverPendingImageRequest());
        } catch (const GatewayException &e) {
            failure = e;
        }
        if (expectedError.isEmpty()) {
            QVERIFY(result);
            QCOMPARE(result->value("data").toArray().at(0).toObject().value("url").toString(), QString("/files/r.png"));
        } else {
            QVERIFY(failure);
            QCOMPARE(failure->message, expectedError);
        }
        QVERIFY(m_gateway->requests("POST", "/api/images/generate").isEmpty());
        // The expected list is the same id repeated as often as there were polls, so a single poll
        // with another id fails the comparison.
        QCOMPARE(polledIds(), QStringList(polledIds().size(), requestId));
        QCOMPARE(m_preferences->contains(next->_imageRequestStorageKey()), recordKept);
    }

    // A stored record shown as the running task at resumption. The client writes count 1; any
    // other count comes from a damaged or foreign file and must not give a nonsense total.
    void pendingRecordAsRunningTask_data()
    {
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<ImageTaskKind>("kind");
        QTest::addColumn<int>("total");
        QTest::newRow("edit of three") << QByteArray(R"({"request_id": "r", "action": "edit", "count": 3})")
                                       << ImageTaskKind::Edit << 3;
        // This row and the next two have no action, which is read as generate. A count that does
        // not fit an int, is below one or is text falls back to 1, while the first row's 3 is
        // taken as it stands.
        QTest::newRow("count beyond an int") << QByteArray(R"({"request_id": "r", "count": 1e300})")
                                             << ImageTaskKind::Generate << 1;
        QTest::newRow("count below one") << QByteArray(R"({"request_id": "r", "count": -2})")
                                         << ImageTaskKind::Generate << 1;
        QTest::newRow("count as text") << QByteArray(R"({"request_id": "r", "count": "3"})")
                                       << ImageTaskKind::Generate << 1;
    }

    // Passes the text through the same two steps in order: readPendingImageRequest() must accept
    // it, then _pendingRequestProgress() turns it into a task. Nothing counts as completed yet,
    // whatever the total.
    void pendingRecordAsRunningTask()
    {
        QFETCH(QByteArray, record);
        QFETCH(ImageTaskKind, kind);
        QFETCH(int, total);
        const std::optional<QJsonObject> read = readPendingImageRequest(QString::fromUtf8(record));
        QVERIFY(read);
        const ImageTaskProgress progress = _pendingRequestProgress(*read);
        QCOMPARE(progress.kind, kind);
        QCOMPARE(progress.total, total);
        QCOMPARE(progress.completed, 0);
    }

    void partialImageResponse_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QStringList>("errors");
        // Images are found in several shapes: under "results" with the URL one level down, or as
        // base64 in a single "output" object instead of a list. A "message" serves as the error
        // text.
        QTest::newRow("nested image_url object")
            << QByteArray(R"({"results": [{"image_url": {"url": "/files/a.png"}}], "message": "m"})") << true
            << QStringList({"m"});
        // Errors are trimmed, then repeated ones are dropped while the order is kept: " e1 "
        // becomes "e1", "e2" follows, and both the second "e1" and the separate "e2" are already
        // there.
        QTest::newRow("b64 under output")
            << QByteArray(R"({"output": {"b64_json": "iVBOR"}, "errors": [" e1 ", "e2", "e1"], "error": "e2"})")
            << true << QStringList({"e1", "e2"});
        // A URL of blanks is no image, so there is no partial result in spite of the detail. The
        // errors column is not looked at in this row or the next.
        QTest::newRow("blank url") << QByteArray(R"({"data": [{"url": "  "}], "detail": "d"})") << false
                                   << QStringList();
        QTest::newRow("no images") << QByteArray(R"({"detail": "boom"})") << false << QStringList();
    }

    void partialImageResponse()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, usable);
        QFETCH(QStringList, errors);
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        QCOMPARE(GatewayClient::_hasUsableImage(object), usable);
        const std::optional<QJsonObject> partial = GatewayClient::_partialImageResponse(object);
        QCOMPARE(partial.has_value(), usable);
        if (partial) {
            QCOMPARE(partial->value("partial_success"), QJsonValue(true));
            QCOMPARE(partial->value("errors").toArray(), QJsonArray::fromStringList(errors));
        }
        // A value that is not an object gives no partial result either.
        QVERIFY(!GatewayClient::_partialImageResponse(QJsonValue("text")));
    }
};

// The guiless main creates a QCoreApplication, so the tests need no display but still have the
// event loop that timers and sockets depend on. The moc output is included below because a class
// with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(ImageRequestsTest)
#include "tst_image_requests.moc"
