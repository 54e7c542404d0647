/*
 * Runs the gateway client against a scripted local server and compares what it returns, what it
 * sent and what it left on disk. Each test scripts replies with on(), builds a client through
 * makeClient(), drives its coroutines to the end with blockingWait() or failureOf(), and reads the
 * recorded requests. A later on() for the same method and path replaces the earlier reply, so one
 * test can move from success to failure. All clients of a test share one cookie folder, so a
 * second client shows what the first one saved.
 */
#include "blocking_wait.h"
#include "gateway_client.h"
#include "gateway_exception.h"
#include "gateway_origin.h"
#include "image_request_recovery.h"
#include "persistent_cookie_jar.h"
#include "preferences_store.h"
#include "scripted_gateway.h"
#include "task_helpers.h"
#include "test_printers.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkCookie>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#ifdef Q_OS_LINUX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

// Lets a ScriptedReply travel in a QVariant, which is how the table of failureKinds() stores its
// cells. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)

using namespace kavrel;
using namespace kavrel::test;
using namespace std::chrono_literals;

namespace {

// Runs the task to its end and hands back the transport failure as a copy, or nothing if it
// succeeded. Other exception types pass through and fail the test. It serves the tests that need
// the failure's kind and not the message made from it.
template <typename T>
std::optional<HttpFailure> httpFailureOf(QCoro::Task<T> task)
{
    try {
        blockingWait(std::move(task));
    } catch (const HttpFailure &e) {
        return e;
    }
    return std::nullopt;
}

// The id is a JSON value so that callers can pass a text or a number; the client is expected to
// treat 42 and "42" alike.
QJsonObject userRecord(const QJsonValue &id)
{
    return QJsonObject{{"id", id}, {"username", "alice"}, {"display_name", "Alice"}};
}

// Returns a copy, so the result outlives the jar. Without a cookie of that name it returns a
// default one with an empty value, which the callers compare directly.
QNetworkCookie sessionCookieFor(const PersistentCookieJar *jar)
{
    for (const QNetworkCookie &cookie : jar->cookies()) {
        if (cookie.name() == "session")
            return cookie;
    }
    return QNetworkCookie();
}

} // namespace

class GatewayClientTest final : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that init() can replace both before each test; neither exists before the
    // first init().
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<ScriptedGateway> m_gateway;

    QString cookieFolder() const { return m_dir->filePath(".cookies"); }

    // Without an argument the client talks to the scripted gateway. Each call uses the same cookie
    // folder, so calling it again within a test loads what an earlier client stored there.
    std::unique_ptr<GatewayClient> makeClient(const QString &origin = {})
    {
        auto client = std::make_unique<GatewayClient>(
            nullptr, GatewayClient::Config{origin.isEmpty() ? m_gateway->origin() : origin, cookieFolder()});
        // The cookie jar exists only after this call, as clearLocalSession() shows with a client
        // that skips it.
        client->init();
        return client;
    }

    // Only scripts the reply; the test must still call login(). By default that signs in user "7"
    // with the session cookie abc123, values that later checks rely on.
    void routeSignIn(const QJsonObject &user = userRecord("7"))
    {
        m_gateway->on("POST", "/api/auth/login",
                      ScriptedReply::json(200, QJsonObject{{"user", user}}).withCookie("session=abc123; Path=/; HttpOnly"));
    }

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so routes, recorded
    // requests and cookies do not carry over. If a check fails here, the test itself is not run.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_gateway = std::make_unique<ScriptedGateway>();
        QVERIFY(m_gateway->listen());
    }

    // Runs after failed tests too. The clients are local to the test functions and are already
    // destroyed at this point.
    void cleanup()
    {
        m_gateway.reset();
        m_dir.reset();
    }

    // The operation column must match a branch in accountRequests(). Bodies are compared byte for
    // byte, so the order of the JSON keys and the absence of blanks between them count as well.
    void accountRequests_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("fallback");

        QTest::newRow("bootstrap") << "bootstrap" << QByteArray("GET") << "/api/bootstrap" << QByteArray()
                                   << QString("读取登录配置失败。");
        QTest::newRow("checkAuth") << "checkAuth" << QByteArray("GET") << "/api/auth/me" << QByteArray()
                                   << QString("登录状态已失效。");
        // The blanks around the name and the password reach the gateway, since trimming a password
        // would change it.
        QTest::newRow("login: values unchanged")
            << "login" << QByteArray("POST") << "/api/auth/login"
            << QByteArray(R"({"username":" alice ","password":" pa ss "})") << QString("登录失败，请检查账号和密码。");
        QTest::newRow("logout") << "logout" << QByteArray("POST") << "/api/auth/logout" << QByteArray()
                                << QString("退出登录失败。");
        // The call passes blanks around all six values. Invitation code, e-mail and e-mail code
        // arrive trimmed, while user name, display name and password keep theirs.
        QTest::newRow("register: all fields, optional ones trimmed")
            << "register" << QByteArray("POST") << "/api/auth/register"
            << QByteArray(R"({"username":" bob","display_name":"鲍勃 ","invitation_code":"INV-1",)"
                          R"("password":" Secret1! ","email":"bob@example.com","email_code":"123456"})")
            << QString("注册失败，请稍后重试。");
        // The optional arguments are three blanks, an empty text, and a blank with an ideographic
        // space. All count as blank, and their keys are left out instead of being sent empty.
        QTest::newRow("register: blank optional fields left out")
            << "register-blank" << QByteArray("POST") << "/api/auth/register"
            << QByteArray(R"({"username":"bob","display_name":"Bob","password":"pw"})")
            << QString("注册失败，请稍后重试。");
        // The call passes just the address; "bind" is the purpose sent when none is given.
        QTest::newRow("sendEmailCode") << "sendEmailCode" << QByteArray("POST") << "/api/auth/email-code"
                                       << QByteArray(R"({"email":"a@b.c","purpose":"bind"})")
                                       << QString("发送邮箱验证码失败。");
        QTest::newRow("requestPasswordReset")
            << "requestPasswordReset" << QByteArray("POST") << "/api/auth/password-reset"
            << QByteArray(R"({"email":"a@b.c"})") << QString("发送找回密码验证码失败。");
        // Note the argument order: the call takes the code first and the address second, while the
        // body lists the address first. Swapped texts would still compile.
        QTest::newRow("confirmPasswordReset: email, code, new_password")
            << "confirmPasswordReset" << QByteArray("POST") << "/api/auth/password-reset/confirm"
            << QByteArray(R"({"email":"a@b.c","code":"654321","new_password":"N3w!pass"})")
            << QString("重置密码失败。");
    }

    // Each operation sends exactly its request, and a failure without a detail shows its own fallback.
    void accountRequests()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, fallback);

        auto client = makeClient();
        // A coroutine lambda keeps a reference to its closure, not a copy, so run must outlive
        // every task it returns. It is called twice, once per scripted reply. An operation name
        // without a branch sends nothing and then fails the count of one request.
        auto run = [&]() -> QCoro::Task<void> {
            if (operation == "bootstrap")
                co_await client->bootstrap();
            else if (operation == "checkAuth")
                co_await client->checkAuth();
            else if (operation == "login")
                co_await client->login(" alice ", " pa ss ");
            else if (operation == "logout")
                co_await client->logout();
            else if (operation == "register")
                co_await client->registerAccount(" bob", "鲍勃 ", "  INV-1 ", " Secret1! ", " bob@example.com ",
                                                 "\t123456 ");
            else if (operation == "register-blank")
                co_await client->registerAccount("bob", "Bob", "   ", "pw", "", " \u3000");
            else if (operation == "sendEmailCode")
                co_await client->sendEmailCode("a@b.c");
            else if (operation == "requestPasswordReset")
                co_await client->requestPasswordReset("a@b.c");
            else if (operation == "confirmPasswordReset")
                co_await client->confirmPasswordReset("654321", "a@b.c", "N3w!pass");
        };

        m_gateway->on(method, path, ScriptedReply::json(200, QJsonObject{{"ok", true}}));
        blockingWait(run());
        const auto sent = m_gateway->requests(method, path);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].body, body);
        // This holds for the GET rows and the POST without a body too.
        QCOMPARE(sent[0].header("Content-Type"), QByteArray("application/json"));

        // An empty 400 carries no detail and has no message of its own by status, so the
        // operation's fallback must appear.
        m_gateway->on(method, path, ScriptedReply::empty(400));
        const auto failure = failureOf(run());
        QVERIFY(failure);
        QCOMPARE(failure->message, fallback);
        QCOMPARE(failure->statusCode, std::optional<int>(400));
    }

    void sessionUserFromSignIn_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<std::optional<QString>>("expected");

        QTest::newRow("user object") << QJsonObject{{"user", userRecord("u-1")}} << std::optional<QString>("u-1");
        // Ids are kept as text, so a number from the gateway becomes "42".
        QTest::newRow("numeric id is its decimal text")
            << QJsonObject{{"user", userRecord(42)}} << std::optional<QString>("42");
        QTest::newRow("user fields at the top level") << userRecord("top") << std::optional<QString>("top");
        // The sign-in still succeeds and returns its answer; there is just no user to remember.
        QTest::newRow("no id") << QJsonObject{{"user", QJsonObject{{"username", "x"}}}} << std::optional<QString>();
    }

    // Sign-in and the session check must read the user by the same rule, so one table serves both
    // calls on one client.
    void sessionUserFromSignIn()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(std::optional<QString>, expected);

        auto client = makeClient();
        m_gateway->on("POST", "/api/auth/login", ScriptedReply::json(200, answer));
        const QJsonObject result = blockingWait(client->login("a", "b"));
        // The caller gets the whole answer unchanged, not just the user record inside it.
        QCOMPARE(result, answer);
        QCOMPARE(client->sessionUserId(), expected);

        m_gateway->on("GET", "/api/auth/me", ScriptedReply::json(200, answer));
        blockingWait(client->checkAuth());
        QCOMPARE(client->sessionUserId(), expected);
    }

    // The answer names user 9, but registering is not signing in, so no session user may be set.
    void registerLeavesSessionUserAlone()
    {
        auto client = makeClient();
        m_gateway->on("POST", "/api/auth/register", ScriptedReply::json(200, QJsonObject{{"user", userRecord("9")}}));
        blockingWait(client->registerAccount("u", "U", {}, "p", {}, {}));
        QCOMPARE(client->sessionUserId(), std::nullopt);
    }

    void recoveryWorkerFollowsSessionUser()
    {
        auto client = makeClient();
        m_gateway->on("GET", "/api/auth/me", ScriptedReply::json(200, userRecord("1")));
        // Sets user 1 before the worker is attached, so that the repeated check below is no change
        // of user.
        blockingWait(client->checkAuth());

        PreferencesStore preferences(m_dir->filePath("preferences.json"));
        // The test keeps its own shared pointer so that it can still ask the worker whether it
        // stopped after the client has dropped it. Client and preferences are declared earlier and
        // therefore outlive it.
        auto worker = std::make_shared<ImageRequestRecovery>(*client, preferences, client->_imageRequestStorageKey());
        client->setActiveRecovery(worker);
        client->setRequestRecoveryEnabled(true);
        blockingWait(client->checkAuth()); // same user: the worker keeps running
        QVERIFY(!worker->isStopped());
        QCOMPARE(client->activeRecovery(), worker.get());
        QCOMPARE(client->requestRecoveryEnabled(), std::optional<bool>(true));

        m_gateway->on("GET", "/api/auth/me", ScriptedReply::json(200, userRecord(2)));
        blockingWait(client->checkAuth()); // another user: stopped, dropped, forgotten
        QVERIFY(worker->isStopped());
        QCOMPARE(client->activeRecovery(), nullptr);
        // The switch returns to unset, not to false, so nothing chosen under the former user
        // applies to the next one.
        QCOMPARE(client->requestRecoveryEnabled(), std::nullopt);
        QCOMPARE(client->sessionUserId(), std::optional<QString>("2"));
    }

    // An object passes unchanged and a list is wrapped under "items". Scalars and absent values
    // become an empty object, so callers always get an object.
    void mapResponse_data()
    {
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("object") << QJsonValue(QJsonObject{{"a", 1}}) << QJsonObject{{"a", 1}};
        QTest::newRow("list") << QJsonValue(QJsonArray{1, 2}) << QJsonObject{{"items", QJsonArray{1, 2}}};
        QTest::newRow("text") << QJsonValue("hello") << QJsonObject();
        QTest::newRow("number") << QJsonValue(3) << QJsonObject();
        QTest::newRow("nothing") << QJsonValue(QJsonValue::Undefined) << QJsonObject();
    }

    void mapResponse()
    {
        QFETCH(QJsonValue, body);
        QFETCH(QJsonObject, expected);
        QCOMPARE(GatewayClient::_mapResponse(body), expected);
    }

    // A body of the wrong shape fails with the operation's fallback and no status.
    void wrongBodyShape()
    {
        auto client = makeClient();
        // A list is the wrong shape for bootstrap(): it is rejected, not wrapped as _mapResponse()
        // would do. The two routes after it are an object where a list is due and a page where
        // JSON is due.
        m_gateway->on("GET", "/api/bootstrap", ScriptedReply::json(200, QJsonArray{1}));
        m_gateway->on("GET", "/list", ScriptedReply::json(200, QJsonObject{{"a", 1}}));
        m_gateway->on("GET", "/text", ScriptedReply::text(200, "<html>proxy</html>", "text/html"));

        auto failure = failureOf(client->bootstrap());
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("读取登录配置失败。"));
        QCOMPARE(failure->statusCode, std::nullopt);

        failure = failureOf(client->_getList("/list", "读取列表失败。"));
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("读取列表失败。"));

        failure = failureOf(client->_getMap("/text", "读取失败。"));
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("读取失败。"));

        m_gateway->on("GET", "/list", ScriptedReply::json(200, QJsonArray{1, "two"}));
        // The elements are not checked for type: a number and a text come back as they were. The
        // parentheses keep the macro from splitting the braced list at its comma.
        QCOMPARE(blockingWait(client->_getList("/list", "x")), (QJsonArray{1, "two"}));
    }

    void failureKinds_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        QTest::addColumn<std::optional<int>>("status");

        // The status speaks before the caller's fallback: an empty 401 asks for a new sign-in, and
        // an empty 503 further down reports the gateway as unavailable.
        QTest::newRow("401 empty") << ScriptedReply::empty(401) << QString("登录已失效，请重新登录。")
                                   << std::optional<int>(401);
        // A known English detail is replaced by its own Chinese message and goes before the
        // general text for a 401.
        QTest::newRow("401 with detail")
            << ScriptedReply::json(401, QJsonObject{{"detail", "Invalid credentials"}})
            << QString("账号或密码不正确，请重新输入。") << std::optional<int>(401);
        // The plain text body is used as the detail, and its wording, not the status 500, leads to
        // the time-out message.
        QTest::newRow("500 text body") << ScriptedReply::text(500, "upstream timeout")
                                       << QString("请求超时，请稍后重试。") << std::optional<int>(500);
        QTest::newRow("503 empty") << ScriptedReply::empty(503) << QString("网关暂时不可用，请稍后重试。")
                                   << std::optional<int>(503);
        // A body of blanks is handed over as text; its blank detail gives the caller's fallback.
        QTest::newRow("500 a line break") << ScriptedReply::text(500, "\n") << QString("登录状态已失效。")
                                          << std::optional<int>(500);
        QTest::newRow("401 blanks") << ScriptedReply::text(401, "   ") << QString("登录状态已失效。")
                                    << std::optional<int>(401);
        // An error page is no message: the status rules speak, or the caller's fallback.
        const QByteArray page = "\n  <!DOCTYPE html>\n<html><head><title>502 Bad Gateway</title></head>\n"
                                "<body><center><h1>502 Bad Gateway</h1></center><hr><center>nginx</center>\n"
                                "</body></html>\n";
        QTest::newRow("502 proxy page") << ScriptedReply::text(502, page, "text/html")
                                        << QString("网关暂时不可用，请稍后重试。") << std::optional<int>(502);
        // With the type text/plain the page must be known by its content, although a line break
        // and blanks stand before the doctype.
        QTest::newRow("502 page sent as plain text")
            << ScriptedReply::text(502, page) << QString("网关暂时不可用，请稍后重试。") << std::optional<int>(502);
        // The upper-case tag shows that letter case does not matter. A 404 has its own message, so
        // the fallback is not used.
        QTest::newRow("404 page starting with <html")
            << ScriptedReply::text(404, "<HTML><body>Not here</body></HTML>", "text/plain")
            << QString("接口或资源不存在，请确认后端已部署最新版本。") << std::optional<int>(404);
        // A body starting with <p> does not look like a page, so the declared type must decide. A
        // 400 has no message by status, which leaves the caller's fallback.
        QTest::newRow("400 HTML by its content type only")
            << ScriptedReply::text(400, "<p>Bad request</p>", "text/html; charset=utf-8") << QString("登录状态已失效。")
            << std::optional<int>(400);
        // Only text that begins like a page is discarded; a tag later in the line leaves the
        // message intact.
        QTest::newRow("400 text mentioning html stays a message")
            << ScriptedReply::text(400, "expected JSON, got <html>") << QString("expected JSON, got <html>")
            << std::optional<int>(400);
        QTest::newRow("dropped before the answer")
            << ScriptedReply::dropped() << QString("暂时连接不上网关，请检查网络后重试。") << std::optional<int>();
        // The 200 arrives before the break, yet no status is reported, because the answer was
        // never complete. The padding of 4000 characters makes the body long enough to be cut in
        // its middle.
        QTest::newRow("dropped in the middle of the body")
            << ScriptedReply::json(200, QJsonObject{{"user", userRecord("1")}, {"pad", QString(4000, 'x')}})
                   .withFault(ScriptedReply::Fault::DropMidBody)
            << QString("暂时连接不上网关，请检查网络后重试。") << std::optional<int>();
    }

    void failureKinds()
    {
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        QFETCH(std::optional<int>, status);

        // checkAuth() is the operation behind every row, so its fallback is the text expected
        // wherever neither the body nor the status has a message.
        auto client = makeClient();
        m_gateway->on("GET", "/api/auth/me", reply);
        const auto failure = failureOf(client->checkAuth());
        QVERIFY(failure);
        QCOMPARE(failure->message, message);
        QCOMPARE(failure->statusCode, status);
        // A failed check must not leave a user behind, not even when the broken-off body named
        // one.
        QCOMPARE(client->sessionUserId(), std::nullopt);
    }

    void gatewayDown()
    {
        // Listening once yields a port that was free a moment ago. The inner block destroys the
        // server, so nothing answers on that port when the client connects.
        quint16 closedPort = 0;
        {
            ScriptedGateway gone;
            QVERIFY(gone.listen());
            closedPort = gone.port();
        }
        auto client = makeClient(QString("http://127.0.0.1:%1").arg(closedPort));
        const auto failure = failureOf(client->bootstrap());
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("暂时连接不上网关，请检查网络后重试。"));
        // No answer means no status, which lets callers tell an unreachable gateway from one that
        // refused.
        QCOMPARE(failure->statusCode, std::nullopt);
    }

    // The receive limit is an inactivity limit of its own, reported as a time-out, not a cancellation.
    void receiveTimeout()
    {
        auto client = makeClient();
        // One route answers after 3000 ms and the other never does. The limit of 300 ms must end
        // both waits in the same way.
        m_gateway->on("GET", "/slow", ScriptedReply::json(200, QJsonObject{}).withDelay(3000));
        m_gateway->on("GET", "/silent", ScriptedReply::empty(200).withFault(ScriptedReply::Fault::NeverAnswer));

        for (const QString path : {"/slow", "/silent"}) {
            QElapsedTimer timer;
            timer.start();
            const auto failure = httpFailureOf(client->send("GET", path, {}, {.receiveTimeout = 300ms}));
            QVERIFY(failure);
            QCOMPARE(failure->kind, HttpFailureKind::ReceiveTimeout);
            // The bound lies below the delay of 3000 ms, so passing proves that the limit ended
            // the wait and not the late answer. It still leaves a slow machine plenty of room
            // above 300 ms.
            QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
        }

        // The same failure seen through _guard(), which turns it into a message for the user. A
        // time-out has its own text, so the fallback "x" must not show.
        const auto message =
            failureOf(client->_guard(client->send("GET", "/silent", {}, {.receiveTimeout = 200ms}), "x"));
        QVERIFY(message);
        QCOMPARE(message->message, QString("与网关连接超时，请稍后再试。"));
    }

    // Six connections per host: a seventh request waits in the transport's queue behind six slow
    // answers. Its connect limit starts only when a connection is made for it, if one is.
    void queuedRequestIsNoConnectTimeout()
    {
        auto client = makeClient();
        // The seventh request waits about 800 ms for a free connection, four times its connect
        // limit of 200 ms. It fails if that limit counts from the moment of sending.
        m_gateway->on("GET", "/slow", ScriptedReply::json(200, QJsonObject{{"ok", true}}).withDelay(800));
        // QCoro tasks start running when they are created. Collecting all seven before waiting for
        // the first is what makes them overlap and fills the queue.
        std::vector<QCoro::Task<HttpResponse>> requests;
        for (int i = 0; i < 7; ++i)
            requests.push_back(client->send("GET", "/slow", {}, {.connectTimeout = 200ms}));
        for (QCoro::Task<HttpResponse> &request : requests) {
            HttpResponse response;
            // The response is declared outside the block so that it can be checked after it. QFAIL
            // leaves the test function, so the status is compared only when an answer came.
            try {
                response = blockingWait(std::move(request));
            } catch (const HttpFailure &failure) {
                QFAIL(qPrintable(failure.description));
            }
            QCOMPARE(response.status, 200);
        }
        // Every request reached the gateway exactly once, so none was dropped or repeated while it
        // waited.
        QCOMPARE(m_gateway->requests("GET", "/slow").size(), 7);
    }

    // A connection that cannot be made still runs into the connect limit. A listening socket whose
    // accept queue is full (nothing accepts) lets Linux drop further connection attempts unanswered.
    void unansweredConnectionTimesOut()
    {
#ifdef Q_OS_LINUX
        // A plain socket is used because QTcpServer accepts connections by itself as soon as the
        // event loop runs, which would empty the queue.
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(listener >= 0);
        // A failing check returns from the function at once, so the guard is what closes the
        // descriptor on every path.
        const auto closeListener = qScopeGuard([listener] { ::close(listener); });
        // Zero initialisation leaves the port at 0, which asks the kernel for a free one;
        // getsockname() reads the chosen port back afterwards.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
        // With a backlog of 0 Linux still lets one finished connection wait, so a single client is
        // enough to fill the queue.
        QCOMPARE(::listen(listener, 0), 0);
        QCOMPARE(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);
        const quint16 port = ntohs(address.sin_port);
        // Fill the queue.
        QTcpSocket first;
        // The kernel completes this handshake without any accept(), so the connection succeeds and
        // then occupies the one place.
        first.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(first.waitForConnected(2000));

        auto client = makeClient(QString("http://127.0.0.1:%1").arg(port));
        QElapsedTimer timer;
        timer.start();
        const auto failure = httpFailureOf(client->send("GET", "/api/auth/me", {}, {.connectTimeout = 300ms}));
        QVERIFY(failure);
        QCOMPARE(failure->kind, HttpFailureKind::ConnectTimeout);
        // Linux itself keeps retrying an unanswered connection for far longer than this bound, so
        // an early end must come from the client's limit.
        QVERIFY2(timer.elapsed() < 2500, qPrintable(QString::number(timer.elapsed())));
#else
        QSKIP("relies on how Linux treats a full accept queue");
#endif
    }

    // The transport's own defaults never go out: every request names the interface's language and
    // the program, and carries the JSON content type unless a multipart body brings its own.
    void headersOnTheWire_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("contentType");
        QTest::newRow("GET") << "GET" << QByteArray("application/json");
        QTest::newRow("JSON POST") << "POST" << QByteArray("application/json");
        // The boundary differs from request to request, so the test compares just the beginning of
        // the header.
        QTest::newRow("multipart POST") << "multipart" << QByteArray("multipart/form-data; boundary=");
        QTest::newRow("download GET") << "download" << QByteArray("application/json");
    }

    void headersOnTheWire()
    {
        QFETCH(QString, operation);
        QFETCH(QByteArray, contentType);
        auto client = makeClient();
        // All routes are scripted for every row although each row uses one of them; the count of
        // requests below proves that no other was called.
        m_gateway->on("GET", "/api/auth/me", ScriptedReply::json(200, userRecord("7")));
        routeSignIn();
        m_gateway->on("POST", "/api/images/edit", ScriptedReply::json(200, QJsonObject{{"data", QJsonArray{}}}));
        m_gateway->on("GET", "/files/a.png", ScriptedReply::text(200, "\x89PNG", "image/png"));
        const QString image = m_dir->filePath("source.png");
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("\x89PNG\r\n\x1a\n");
        // Closing writes the buffered bytes to disk before the upload reads the file. The eight
        // bytes written are the PNG signature without any image data.
        file.close();

        if (operation == "GET")
            blockingWait(client->checkAuth());
        else if (operation == "POST")
            blockingWait(client->login("alice", "pw"));
        else if (operation == "multipart")
            blockingWait(client->recall("夜景", image, "1024x1024", "high", "auto", "png", 1, std::nullopt));
        else
            blockingWait(client->downloadFile("/files/a.png", m_dir->filePath("a.png")));

        const QList<RecordedRequest> requests = m_gateway->requests();
        // Creating the client sends nothing by itself, so the single recorded request is the one
        // under test and first() is certain to be it.
        QCOMPARE(requests.size(), 1);
        const RecordedRequest &request = requests.first();
        QVERIFY2(request.header("Content-Type").startsWith(contentType), request.header("Content-Type").constData());
        QCOMPARE(request.header("Accept-Language"), QByteArray("zh-CN,zh;q=0.9"));
        // Expects three numbers joined by dots, then one bracketed part made of letters, digits
        // and a few signs. The anchors rule out anything the transport might add before or after.
        static const QRegularExpression agent(R"(^Kavrel/\d+\.\d+\.\d+ \([\w.; -]+\)$)");
        QVERIFY2(agent.match(QString::fromLatin1(request.header("User-Agent"))).hasMatch(),
                 request.header("User-Agent").constData());
    }

    void cookiesSurviveANewClient()
    {
        {
            // The inner block destroys the first client, so the second one can know the cookie
            // only from the file.
            auto client = makeClient();
            routeSignIn();
            blockingWait(client->login("alice", "pw"));
        }
        auto client = makeClient();
        QCOMPARE(sessionCookieFor(client->cookieJar()).value(), QByteArray("abc123"));
        m_gateway->on("GET", "/api/auth/me", ScriptedReply::json(200, userRecord("7")));
        blockingWait(client->checkAuth());
        QCOMPARE(m_gateway->requests("GET", "/api/auth/me").last().header("Cookie"), QByteArray("session=abc123"));

#ifdef Q_OS_UNIX
        const QFileInfo file(client->cookieJar()->filePath());
        // Masks out everything but the rights of group and others, of which none may remain. Mode
        // 0600 gives an empty set; 0640 would leave ReadGroup and fail.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
                 QFile::Permissions());
        // The folder check is looser: it covers reading and entering by others and does not look
        // at the group.
        QCOMPARE(QFileInfo(cookieFolder()).permissions() & (QFile::ReadOther | QFile::ExeOther), QFile::Permissions());
#endif
    }

    void expiredCookiesDroppedAtLoad()
    {
        {
            auto client = makeClient();
            // The first cookie has no lifetime. Browsers usually drop such cookies when they
            // close, but here it must be stored like the others, as the last check expects.
            m_gateway->on("GET", "/set",
                          ScriptedReply::empty(200)
                              .withCookie("session=keep; Path=/")
                              .withCookie("soon=gone; Path=/; Max-Age=1")
                              .withCookie("later=kept; Path=/; Max-Age=3600"));
            blockingWait(client->send("GET", "/set"));
            QCOMPARE(client->cookieJar()->cookies().size(), 3);
        }
        // 1200 ms outlasts the lifetime of one second. The cookie expires while no client is
        // running, so it has to be dropped on loading.
        QTest::qWait(1200);
        auto client = makeClient();
        QStringList names;
        for (const auto &cookie : client->cookieJar()->cookies())
            names << QString::fromUtf8(cookie.name());
        // The order in the jar is not part of the check, so the names are sorted first.
        names.sort();
        QCOMPARE(names, (QStringList{"later", "session"}));
    }

    // What the gateway does to a cookie reaches the file: a new value replaces the old one, and
    // an answer that only expires the cookie removes it.
    void replacedAndExpiredCookiesReachTheFile()
    {
        auto client = makeClient();
        routeSignIn();
        blockingWait(client->login("alice", "pw"));

        m_gateway->on("GET", "/renew", ScriptedReply::empty(200).withCookie("session=def456; Path=/; HttpOnly"));
        blockingWait(client->send("GET", "/renew"));
        // The temporary client lives until the end of the whole comparison, so its jar is still
        // valid while the cookie is copied out. It reads the file while the first client is still
        // open, so the change must be on disk already.
        QCOMPARE(sessionCookieFor(makeClient()->cookieJar()).value(), QByteArray("def456"));

        // Max-Age=0 is the standard way to delete a cookie: there is no new value to store, and
        // the removal itself must trigger the saving.
        m_gateway->on("GET", "/expire", ScriptedReply::empty(200).withCookie("session=; Path=/; Max-Age=0"));
        blockingWait(client->send("GET", "/expire"));
        QVERIFY(client->cookieJar()->cookies().isEmpty());
        QVERIFY(makeClient()->cookieJar()->cookies().isEmpty());
    }

    void initTwiceKeepsOneJarAndTheSession()
    {
        auto client = makeClient();
        routeSignIn();
        blockingWait(client->login("alice", "pw"));
        // A QPointer turns null when its object is destroyed, which a plain pointer would not
        // show.
        QPointer<PersistentCookieJar> first = client->cookieJar();

        client->init();
        QVERIFY(first.isNull()); // the old jar is gone: one cookie handler only
        // A second init() renews the cookie jar but keeps the user held by the client. The request
        // that follows shows that the new jar has the cookie as well.
        QCOMPARE(client->sessionUserId(), std::optional<QString>("7"));
        m_gateway->on("GET", "/api/auth/me", ScriptedReply::json(200, userRecord("7")));
        blockingWait(client->checkAuth());
        QCOMPARE(m_gateway->requests("GET", "/api/auth/me").last().header("Cookie"), QByteArray("session=abc123"));
    }

    void logoutClearsTheSession()
    {
        auto client = makeClient();
        routeSignIn();
        blockingWait(client->login("alice", "pw"));

        // A logout that the gateway refused leaves user and cookie in place, so the session still
        // matches the gateway's view and the call can be repeated.
        m_gateway->on("POST", "/api/auth/logout", ScriptedReply::empty(500));
        auto failure = failureOf(client->logout());
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("网关暂时不可用，请稍后重试。"));
        QCOMPARE(client->sessionUserId(), std::optional<QString>("7"));
        QVERIFY(!sessionCookieFor(client->cookieJar()).value().isEmpty());

        // A detail in the body goes before the general text for the status: the same 500 now shows
        // the gateway's own words.
        m_gateway->on("POST", "/api/auth/logout", ScriptedReply::json(500, QJsonObject{{"detail", "会话存储故障"}}));
        failure = failureOf(client->logout());
        QVERIFY(failure);
        QCOMPARE(failure->message, QString("会话存储故障"));

        // 204 has no body, and logout() must take that as success although other operations need a
        // JSON answer.
        m_gateway->on("POST", "/api/auth/logout", ScriptedReply::empty(204));
        blockingWait(client->logout());
        QCOMPARE(client->sessionUserId(), std::nullopt);
        QVERIFY(client->cookieJar()->cookies().isEmpty());
        QVERIFY(makeClient()->cookieJar()->cookies().isEmpty()); // gone from disk too
    }

    void clearLocalSession()
    {
        // Built directly because makeClient() would call init(), and this part needs a client
        // without a cookie jar.
        GatewayClient untouched(nullptr, {m_gateway->origin(), cookieFolder()});
        untouched.clearLocalSession(); // before init: nothing to clear, no failure
        QCOMPARE(untouched.cookieJar(), nullptr);

        auto client = makeClient();
        routeSignIn();
        blockingWait(client->login("alice", "pw"));
        client->clearLocalSession();
        QCOMPARE(client->sessionUserId(), std::nullopt);
        QVERIFY(client->cookieJar()->cookies().isEmpty());
        // The one recorded request is the sign-in; clearing is purely local and does not tell the
        // gateway.
        QCOMPARE(m_gateway->requests().size(), 1); // no request was made
    }

    // Redirects are followed within the origin only; another host or port never sees the
    // cookie or the body.
    void redirects()
    {
        // The second server differs in its port alone, which is enough to make it a different
        // origin.
        ScriptedGateway other;
        QVERIFY(other.listen());
        // If the redirect were followed, this answer would succeed and set the session user to
        // "evil", so the checks below would notice.
        other.on("POST", "/api/auth/login", ScriptedReply::json(200, QJsonObject{{"user", userRecord("evil")}}));

        auto client = makeClient();
        // Cookies are not tied to a port, so the jar alone would not keep this one from the second
        // server on the same host. The rule about origins has to do that.
        m_gateway->on("GET", "/set", ScriptedReply::empty(200).withCookie("session=abc123; Path=/"));
        blockingWait(client->send("GET", "/set"));

        // A 307 keeps method and body, so following it would send the password on to the second
        // server.
        m_gateway->on("POST", "/api/auth/login",
                      ScriptedReply::redirect(307, (other.origin() + "/api/auth/login").toUtf8()));
        const auto failure = failureOf(client->login("alice", "secret"));
        QVERIFY(failure);
        QVERIFY(other.requests().isEmpty());
        QCOMPARE(client->sessionUserId(), std::nullopt);

        // A relative target stays within the origin, so this redirect is followed and the caller
        // sees the final answer.
        m_gateway->on("GET", "/hop", ScriptedReply::redirect(302, "/api/bootstrap"));
        m_gateway->on("GET", "/api/bootstrap", ScriptedReply::json(200, QJsonObject{{"allow_public_registration", true}}));
        QCOMPARE(blockingWait(client->_getMap("/hop", "x")).value("allow_public_registration"), QJsonValue(true));

        // Six hops exceed the limit of five.
        for (int i = 0; i < 6; ++i)
            m_gateway->on("GET", QString("/loop%1").arg(i), ScriptedReply::redirect(302, QString("/loop%1").arg(i + 1).toUtf8()));
        // /loop0 to /loop5 each redirect to the next. The fifth hop reaches /loop5, whose own
        // redirect would be the sixth, so /loop6 must never be asked although it has a valid
        // answer.
        m_gateway->on("GET", "/loop6", ScriptedReply::json(200, QJsonObject{}));
        QVERIFY(failureOf(client->_getMap("/loop0", "x")));
        QVERIFY(m_gateway->requests("GET", "/loop6").isEmpty());
    }

    void pathSegments_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("plain") << "abc-123_x~" << "abc-123_x~";
        QTest::newRow("slash") << "a/b" << "a%2Fb";
        // URL handling may read %2E as a plain dot and still resolve the segment. Encoding the
        // percent sign as well turns each dot into %252E, which stays ordinary text.
        QTest::newRow("dot segment") << ".." << "%252E%252E";
        QTest::newRow("single dot") << "." << "%252E";
        // Dots are special only when they make up the whole segment, so these stay as they are.
        QTest::newRow("dots inside") << "a..b" << "a..b";
        QTest::newRow("query and fragment") << "x?y=1#z" << "x%3Fy%3D1%23z";
        // The percent sign must itself be encoded, or "50%" would begin a broken escape.
        QTest::newRow("percent") << "50%" << "50%25";
        // The character becomes its three UTF-8 bytes E5 9B BE, and the blank becomes %20, not a
        // plus sign.
        QTest::newRow("unicode and blank") << "图 1" << "%E5%9B%BE%201";
    }

    void pathSegments()
    {
        QFETCH(QString, id);
        QFETCH(QString, encoded);
        QCOMPARE(encodePathSegment(id), encoded);

        auto client = makeClient();
        // The wildcard accepts any id, so a wrong encoding shows up in the recorded path and not
        // as a failed request.
        m_gateway->on("GET", "/api/items/*", ScriptedReply::json(200, QJsonObject{}));
        blockingWait(client->_getMap("/api/items/" + encodePathSegment(id), "x"));
        const auto sent = m_gateway->requests();
        QCOMPARE(sent.size(), 1);
        // Compares the path as it was received, before any decoding, which shows that the URL
        // classes did not alter the encoded segment on the way.
        QCOMPARE(sent[0].rawPath, ("/api/items/" + encoded).toUtf8());
    }

    void origins_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("origin"); // empty: rejected
        QTest::newRow("https") << "https://gateway.example.com" << "https://gateway.example.com";
        // Surrounding blanks and the final slash are removed and the port is kept. Callers can
        // therefore append paths that start with a slash.
        QTest::newRow("https with slash and port") << " https://g.example.com:8443/ " << "https://g.example.com:8443";
        QTest::newRow("http loopback v4") << "http://127.0.0.1:8080" << "http://127.0.0.1:8080";
        // The whole 127/8 block counts as loopback, not just 127.0.0.1.
        QTest::newRow("http loopback 127/8") << "http://127.1.2.3:1" << "http://127.1.2.3:1";
        QTest::newRow("http localhost") << "http://localhost:9000" << "http://localhost:9000";
        QTest::newRow("http loopback v6") << "http://[::1]:9000" << "http://[::1]:9000";
        QTest::newRow("http elsewhere") << "http://gateway.example.com" << "";
        // Plain http is limited to the machine itself; an address in a private network is refused
        // like any other host.
        QTest::newRow("http private address") << "http://192.168.1.2" << "";
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << "";
        // An origin is scheme, host and port. A lone slash is tolerated, but a real path, a query
        // or user info leads to rejection instead of being cut off silently.
        QTest::newRow("with a path") << "https://g.example.com/api" << "";
        QTest::newRow("with a query") << "https://g.example.com/?x=1" << "";
        QTest::newRow("with user info") << "https://u:p@g.example.com" << "";
        QTest::newRow("not a URL") << "gateway" << "";
        QTest::newRow("empty") << "" << "";
    }

    void origins()
    {
        QFETCH(QString, address);
        QFETCH(QString, origin);
        // Both outcomes share one body: a returned origin must equal a non-empty expectation, and
        // an exception is right only where the row expects a rejection. The second check catches
        // an address that should be refused but comes back as an empty text.
        try {
            QCOMPARE(checkedGatewayOrigin(address), origin);
            QVERIFY(!origin.isEmpty());
        } catch (const LocalError &e) {
            QVERIFY2(origin.isEmpty(), qPrintable(e.text()));
            // The error quotes the address without its surrounding blanks, so the user can see
            // which entry was refused.
            QVERIFY(e.text().contains(address.trimmed()));
        }
    }
};

// No window system is needed, but networking, timers and coroutines need the event loop of the
// QCoreApplication that this macro creates.
QTEST_GUILESS_MAIN(GatewayClientTest)
#include "tst_gateway_client.moc"
