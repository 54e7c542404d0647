// The account flow end to end: the real client against the local gateway, in-process, plus one run
// of the gateway as its own program.

#include "gateway_client.h"
#include "gateway_exception.h"
#include "gateway_sim.h"
#include "http_failure.h"
#include "persistent_cookie_jar.h"
#include "task_helpers.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <exception>
#include <memory>
#include <optional>

using namespace kavrel;
using namespace kavrel::test;
using namespace std::chrono_literals;

namespace {

// Must equal the password the gateway holds for its built-in account "demo". The tests that sign
// in as demo depend on it.
const QString kDemoPassword = QStringLiteral("Kavrel-demo-1");
// Satisfies the gateway's password rule with 14 characters, upper and lower case, digits and
// hyphens. A refusal in a test that uses it therefore has another cause.
const QString kStrongPassword = QStringLiteral("Fresh-start-42");
// The gateway gives this one text for an unknown account and for a wrong password, so the answer
// does not tell which of the two was wrong.
const QString kWrongCredentials = QStringLiteral("账号或密码不正确，请重新输入。");
const QString kBadCode = QStringLiteral("验证码错误或已过期。");

// Reads the token from the client's own cookie jar, so it shows what the client would send next.
// Gives an empty string when the jar holds no session cookie, which is the state before a sign-in
// and after a sign-out.
QString sessionToken(const GatewayClient &client)
{
    for (const QNetworkCookie &cookie : client.cookieJar()->cookies()) {
        if (cookie.name() == "kavrel_session")
            return QString::fromLatin1(cookie.value());
    }
    return {};
}

} // namespace

// Runs `task` to its end and checks that it failed with exactly this message and status. It is a
// macro because QVERIFY2 and QCOMPARE return from the function they stand in: here that is the
// test itself, and the report names its line. `task` is expanded once, so a moved task may be
// passed. A comma in an argument must stand inside parentheses, or the preprocessor splits the
// argument there.
#define VERIFY_FAILURE(task, expectedMessage, expectedStatus)                                                \
    do {                                                                                                     \
        const std::optional<GatewayException> failure_ = failureOf(task);                                    \
        QVERIFY2(failure_.has_value(), "the operation succeeded");                                           \
        QCOMPARE(failure_->message, QString(expectedMessage));                                               \
        QCOMPARE(failure_->statusCode, std::optional<int>(expectedStatus));                                  \
    } while (false)

// Qt Test calls init() and cleanup() around every test function and, for a test with a _data()
// function, around every row. Each row thus starts with a new gateway and an empty folder, and no
// account, code or policy change carries over to the next.
class AccountsE2eTest final : public QObject
{
    Q_OBJECT

private:
    // Deletes the folder and its content when it is reset, cookies and saved gateway state
    // included.
    std::unique_ptr<QTemporaryDir> m_dir;
    // The gateway most tests talk to, running in the test's own process. Tests that need special
    // options build a local one beside it.
    std::unique_ptr<sim::GatewaySim> m_sim;

    // One folder for all clients of a test. A client made later finds the cookies an earlier one
    // stored, which the tests of surviving sessions rely on; a test that wants a signed-out client
    // has to sign out first.
    QString cookieFolder() const { return m_dir->filePath(QStringLiteral(".cookies")); }

    // `gateway` must be listening already, because its origin is copied into the configuration
    // here. The client comes back initialised and belongs to the caller.
    std::unique_ptr<GatewayClient> makeClient(const sim::GatewaySim &gateway)
    {
        auto client =
            std::make_unique<GatewayClient>(nullptr, GatewayClient::Config{gateway.origin(), cookieFolder()});
        client->init();
        return client;
    }
    std::unique_ptr<GatewayClient> makeClient() { return makeClient(*m_sim); }

    // Gives an empty string when no mail went to `email`, so a test goes on to a refused code
    // instead of reading an empty optional. A test that must prove that no mail was sent asks the
    // gateway directly.
    QString mailCode(const QString &email) const
    {
        const std::optional<QString> code = m_sim->lastMailCode(email);
        return code.value_or(QString());
    }

private Q_SLOTS:
    // When a check fails here, Qt Test skips the test function, so no test runs without a folder
    // or a listening gateway. A result of 0 from listen() counts as failure.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_sim = std::make_unique<sim::GatewaySim>();
        QVERIFY(m_sim->listen() != 0);
    }

    // Runs after a failed test too. The clients are locals of the test functions, so they are gone
    // before the gateway is.
    void cleanup()
    {
        m_sim.reset();
        m_dir.reset();
    }

    // The first three rows reach the same account by username, display name and e-mail address.
    // `username` is the name the answer must carry, whatever was typed as `identifier`.
    void signInThenCheckAuth_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("roleId");

        QTest::newRow("username") << "demo" << kDemoPassword << "demo"
                                  << "role_user";
        QTest::newRow("display name") << "演示用户" << kDemoPassword << "demo"
                                      << "role_user";
        QTest::newRow("e-mail, other case") << "Demo@QQ.com" << kDemoPassword << "demo"
                                            << "role_user";
        QTest::newRow("administrator") << "admin"
                                       << "Kavrel-admin-1"
                                       << "admin"
                                       << "role_admin";
    }

    // Takes the user record of the login answer as the reference, checks its shape, and then asks
    // for the record again with the session cookie alone.
    void signInThenCheckAuth()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);
        QFETCH(QString, username);
        QFETCH(QString, roleId);

        auto client = makeClient();
        const QJsonObject answer = blockingWait(client->login(identifier, password));
        const QJsonObject user = answer.value("user").toObject();
        QCOMPARE(user.value("username").toString(), username);
        QCOMPARE(user.value("role").toObject().value("id").toString(), roleId);
        // A successful login also sets the client's own idea of who is signed in;
        // wrongCredentials() checks that a refused one leaves it unset.
        QCOMPARE(client->sessionUserId(), std::optional<QString>(user.value("id").toString()));

        // The record carries what the screens read, in the shapes they expect.
        for (const char *key :
             {"id", "username", "display_name", "can_edit_username", "avatar_url", "email", "email_verified",
              "permissions", "points", "image_mode", "effective_image_mode"})
            QVERIFY2(user.contains(QLatin1String(key)), key);
        // The loop above proves only that the key exists. Without this check two empty ids would
        // satisfy the comparison with sessionUserId().
        QVERIFY(!user.value("id").toString().isEmpty());
        QVERIFY(user.value("menus").isArray());
        QVERIFY(!user.value("group").toObject().value("name").toString().isEmpty());
        QVERIFY(user.value("level_info").toObject().value("label").toString().startsWith("LV"));
        // Two summaries with two kinds and four fields make 16 checks. A missing object turns into
        // an empty one through toObject(), so the failure appears at its first field, for example
        // as "quota_summary.edit.remaining".
        for (const char *summary : {"quota_summary", "history_retention_quota_summary"}) {
            for (const char *kind : {"generate", "edit"}) {
                const QJsonObject entry =
                    user.value(QLatin1String(summary)).toObject().value(QLatin1String(kind)).toObject();
                for (const char *field : {"remaining", "total", "used", "is_unlimited"})
                    QVERIFY2(entry.contains(QLatin1String(field)),
                             qPrintable(QStringLiteral("%1.%2.%3").arg(summary, kind, field)));
            }
        }
        // Compares the whole record, so login and checkAuth must build it alike, and no value in
        // it may change from one request to the next.
        QCOMPARE(blockingWait(client->checkAuth()), user);
        QVERIFY(!sessionToken(*client).isEmpty());
    }

    // The last row uses the administrator's valid password for demo, which shows that a password
    // counts only for the account it belongs to.
    void wrongCredentials_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("password");

        QTest::newRow("wrong password") << "demo"
                                        << "Kavrel-demo-2";
        QTest::newRow("unknown account") << "nobody" << kDemoPassword;
        QTest::newRow("password of another account") << "demo"
                                                     << "Kavrel-admin-1";
    }

    // Both failures have status 401 and differ only in their text: the first speaks of the
    // credentials, the second of the missing session.
    void wrongCredentials()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, password);

        auto client = makeClient();
        VERIFY_FAILURE(client->login(identifier, password), kWrongCredentials, 401);
        QCOMPARE(client->sessionUserId(), std::nullopt);
        VERIFY_FAILURE(client->checkAuth(), QStringLiteral("登录已失效，请重新登录。"), 401);
    }

    // Follows one session through three stages: taken over by a second client, ended by sign-out,
    // and tried again with its old cookie.
    void sessionSurvivesNewClientUntilSignOut()
    {
        // Kept outside the block because the token is needed after the first client is gone and
        // the second one's jar has been emptied.
        QString token;
        {
            auto first = makeClient();
            blockingWait(first->login("demo", kDemoPassword));
            token = sessionToken(*first);
        }
        // This client never signs in. The first is already destroyed, so the session can come only
        // from the cookie folder they share.
        auto second = makeClient();
        QCOMPARE(blockingWait(second->checkAuth()).value("username").toString(), QStringLiteral("demo"));

        blockingWait(second->logout());
        QVERIFY(second->cookieJar()->cookies().isEmpty());
        VERIFY_FAILURE(second->checkAuth(), QStringLiteral("登录已失效，请重新登录。"), 401);

        // The gateway ended the session itself: the old cookie, put back, opens nothing.
        QNetworkCookie stale(QByteArrayLiteral("kavrel_session"), token.toLatin1());
        second->cookieJar()->setCookiesFromUrl({stale}, QUrl(m_sim->origin()));
        VERIFY_FAILURE(second->checkAuth(), QStringLiteral("登录已失效，请重新登录。"), 401);
    }

    // Walks through a complete registration, then shows that the invitation and the address cannot
    // serve a second account, and ends with a sign-in by e-mail.
    void registrationWithInvitationAndMailCode()
    {
        // value(0) gives an empty string for an empty list, hence the check that a code was really
        // there.
        const QString invitation = m_sim->invitationCodes().value(0);
        QVERIFY(!invitation.isEmpty());
        auto client = makeClient();

        const QJsonObject sent = blockingWait(client->sendEmailCode("newbie@qq.com"));
        QCOMPARE(sent.value("ok").toBool(), true);
        // The lifetime of the mail code in seconds. expiry() moves the clock by 601 seconds to get
        // just past the same span for a reset code.
        QCOMPARE(sent.value("expires_in").toInt(), 600);
        const QString code = mailCode("newbie@qq.com");
        QVERIFY(QRegularExpression("^\\d{6}$").match(code).hasMatch());

        const QJsonObject answer = blockingWait(
            client->registerAccount("newbie", "新来的", invitation, kStrongPassword, "newbie@qq.com", code));
        const QJsonObject user = answer.value("user").toObject();
        QCOMPARE(user.value("username").toString(), QStringLiteral("newbie"));
        QCOMPARE(user.value("email").toString(), QStringLiteral("newbie@qq.com"));
        QCOMPARE(user.value("email_verified").toBool(), true);
        QCOMPARE(user.value("role").toObject().value("id").toString(), QStringLiteral("role_user"));
        QVERIFY(user.value("quota_summary").isObject());
        // invitationCodes() lists the unused codes, so the one just spent must have left it.
        QVERIFY(!m_sim->invitationCodes().contains(invitation));
        // Registration signs in: the cookie it set is a session.
        QCOMPARE(blockingWait(client->checkAuth()).value("id"), user.value("id"));

        // The invitation code was used up.
        blockingWait(client->sendEmailCode("second@qq.com"));
        // The second address has its own fresh mail code, which leaves the spent invitation as the
        // only reason for the refusal.
        VERIFY_FAILURE(client->registerAccount("second", "第二位", invitation, kStrongPassword,
                                               "second@qq.com", mailCode("second@qq.com")),
                       QStringLiteral("邀请码无效或已被使用。"), 400);
        // An address binds to one account only.
        m_sim->setRegistrationPolicy(true, true, false);
        // The policy just set keeps the e-mail mandatory but drops the invitation, so the next two
        // registrations can pass an empty one.
        blockingWait(client->sendEmailCode("third@qq.com"));
        const QString thirdCode = mailCode("third@qq.com");
        blockingWait(client->registerAccount("third", "第三位", {}, kStrongPassword, "third@qq.com", thirdCode));
        // The mail code was already used by the third account, yet the expected answer is 409
        // about the address. The check for a bound address therefore has to come before the check
        // of the code.
        VERIFY_FAILURE(
            client->registerAccount("fourth", "第四位", {}, kStrongPassword, "third@qq.com", thirdCode),
            QStringLiteral("该邮箱已被其他账号绑定。"), 409);

        // The new account signs in by its e-mail from a fresh client.
        blockingWait(client->logout());
        QCOMPARE(
            blockingWait(makeClient()->login("NEWBIE@qq.com", kStrongPassword)).value("user").toObject().value("id"),
            user.value("id"));
    }

    // Most rows break one rule of an otherwise acceptable request, so the message shows which rule
    // answered. "valid" and "mailed" are placeholders, replaced at run time because the real codes
    // exist only once the gateway runs. Status 0 marks a registration that must succeed.
    void registrationRefusals_data()
    {
        QTest::addColumn<QString>(
            "policy"); // public, e-mail required, invitation required: "yyy", "yny", ...
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("invitation"); // "valid" takes an unused code
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("code"); // "mailed" takes the code the gateway sent
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("status");

        const QString strong = kStrongPassword;
        QTest::newRow("registration closed") << "nyy"
                                             << "newbie" << strong << "valid"
                                             << "a@qq.com"
                                             << "mailed"
                                             << "当前网关暂未开放自助注册。" << 403;
        QTest::newRow("username taken") << "yyy"
                                        << "demo" << strong << "valid"
                                        << "a@qq.com"
                                        << "mailed"
                                        << "这个账号名已经被占用，请换一个。" << 409;
        QTest::newRow("reserved username") << "yyy"
                                           << "root" << strong << "valid"
                                           << "a@qq.com"
                                           << "mailed"
                                           << "这个账号名属于保留名称，请更换一个账号名。" << 400;
        // "Abcdefgh12" has exactly 10 characters with both cases and digits, so only the special
        // character is missing.
        QTest::newRow("no special character") << "yyy"
                                              << "newbie"
                                              << "Abcdefgh12"
                                              << "valid"
                                              << "a@qq.com"
                                              << "mailed"
                                              << "密码至少 10 位，需包含大小写字母、数字和特殊字符。" << 400;
        // "abcdefg-12" also has 10 characters, with a digit and a hyphen, and lacks only the upper
        // case letter.
        QTest::newRow("no upper case") << "yyy"
                                       << "newbie"
                                       << "abcdefg-12"
                                       << "valid"
                                       << "a@qq.com"
                                       << "mailed"
                                       << "密码至少 10 位，需包含大小写字母、数字和特殊字符。" << 400;
        QTest::newRow("invitation missing") << "yyy"
                                            << "newbie" << strong << ""
                                            << "a@qq.com"
                                            << "mailed"
                                            << "请填写邀请码。" << 400;
        QTest::newRow("invitation unknown") << "yyy"
                                            << "newbie" << strong << "NOPE-1234"
                                            << "a@qq.com"
                                            << "mailed"
                                            << "邀请码无效或已被使用。" << 400;
        QTest::newRow("e-mail missing") << "yyy"
                                        << "newbie" << strong << "valid"
                                        << ""
                                        << ""
                                        << "请填写邮箱并完成验证。" << 400;
        // Seven characters with a letter among them can never equal a mailed code, which has six
        // digits, so the row cannot pass by chance.
        QTest::newRow("wrong mail code") << "yyy"
                                         << "newbie" << strong << "valid"
                                         << "a@qq.com"
                                         << "000000x"
                                         << "验证码错误或已过期。" << 400;
        // The middle "n" makes the address optional, but an address that is given must still be
        // proven by its code.
        QTest::newRow("optional e-mail still needs its code") << "yny"
                                                              << "newbie" << strong << "valid"
                                                              << "a@qq.com"
                                                              << ""
                                                              << "请填写邮箱验证码。" << 400;
        // Username, display name and password are enough under this policy. It is the one row that
        // expects success.
        QTest::newRow("open policy, nothing but the basics") << "ynn"
                                                             << "newbie" << strong << ""
                                                             << ""
                                                             << ""
                                                             << "" << 0;
        QTest::newRow("open policy, unknown invitation still checked") << "ynn"
                                                                       << "newbie" << strong << "NOPE-1234"
                                                                       << ""
                                                                       << ""
                                                                       << "邀请码无效或已被使用。" << 400;
    }

    // Sets the policy, replaces the placeholders, and sends a single registration that is then
    // expected either to succeed or to be refused.
    void registrationRefusals()
    {
        QFETCH(QString, policy);
        QFETCH(QString, username);
        QFETCH(QString, password);
        QFETCH(QString, invitation);
        QFETCH(QString, email);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(int, status);

        // The three letters stand in the order of the parameters: "yny" means public registration,
        // optional e-mail, required invitation.
        m_sim->setRegistrationPolicy(policy[0] == u'y', policy[1] == u'y', policy[2] == u'y');
        if (invitation == "valid")
            invitation = m_sim->invitationCodes().value(0);
        auto client = makeClient();
        // The code is requested under the row's own policy, so the gateway has to mail one even
        // when registration is closed ("nyy"). An error here would end the test before the
        // registration is tried.
        if (code == "mailed") {
            blockingWait(client->sendEmailCode(email));
            code = mailCode(email);
        }
        // The task can be moved but not copied, and just one of the two branches below consumes
        // it.
        auto task = client->registerAccount(username, "新来的", invitation, password, email, code);
        // Returns before the count of invitation codes, which is meant for refusals only.
        if (status == 0) {
            QCOMPARE(blockingWait(std::move(task)).value("user").toObject().value("username").toString(), username);
            return;
        }
        VERIFY_FAILURE(std::move(task), message, status);
        // A refused registration uses nothing up.
        QCOMPARE(m_sim->invitationCodes().size(), 5);
    }

    // The length rows lie one step outside the limits: 3 and 25 characters for a username of 4 to
    // 24, and 1 and 33 for a display name of 2 to 32.
    void validationErrors_data()
    {
        QTest::addColumn<QString>("username");
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("message");

        QTest::newRow("username too short") << "abc"
                                            << "新来的"
                                            << "输入内容至少需要 4 个字符。";
        QTest::newRow("username too long") << QString(25, u'a') << "新来的"
                                           << "输入内容不能超过 24 个字符。";
        // Six characters are within the length limits, so it is the pattern rule that has to
        // answer.
        QTest::newRow("username upper case") << "Newbie"
                                             << "新来的"
                                             << "输入格式不正确，请按要求重新填写。";
        QTest::newRow("username starts with a digit") << "1newbie"
                                                      << "新来的"
                                                      << "输入格式不正确，请按要求重新填写。";
        QTest::newRow("display name too short") << "newbie"
                                                << "新"
                                                << "输入内容至少需要 2 个字符。";
        QTest::newRow("display name too long")
            << "newbie" << QString(33, u'名') << "输入内容不能超过 32 个字符。";
        // Both fields fail: the lines are joined and the first rule that matches speaks.
        QTest::newRow("two fields") << "Ab" << QString(33, u'名') << "输入内容至少需要 4 个字符。";
    }

    // Malformed fields give 422, unlike the 400, 403 and 409 of the registration rules. The client
    // turns the framework's wording into the Chinese line compared here.
    void validationErrors()
    {
        QFETCH(QString, username);
        QFETCH(QString, displayName);
        QFETCH(QString, message);

        auto client = makeClient();
        VERIFY_FAILURE(client->registerAccount(username, displayName, m_sim->invitationCodes().value(0),
                                               kStrongPassword, {}, {}),
                       message, 422);
    }

    void missingFieldIsValidationError()
    {
        // The client always sends every field; a hand-made body shows the framework's "Field required".
        auto client = makeClient();
        // Goes below login() so that the password can be left out. The last argument of the call
        // is the login's general failure text; the test expects the more exact validation message
        // instead.
        VERIFY_FAILURE(client->_postMap(QStringLiteral("/api/auth/login"),
                                        OrderedFields{{QStringLiteral("username"), QStringLiteral("demo")}},
                                        QStringLiteral("登录失败，请检查账号和密码。")),
                       QStringLiteral("请完整填写必填信息。"), 422);

        // Every failing field is listed, with its place and the framework's wording.
        QJsonArray detail;
        // send() is used because its HttpFailure carries the body as the gateway sent it, while
        // the calls above deliver only the translated message.
        try {
            blockingWait(
                client->send("POST", QStringLiteral("/api/auth/register"), QByteArray(R"({"username": 7})")));
            QFAIL("a body without its fields was accepted");
        } catch (const HttpFailure &failure) {
            QCOMPARE(failure.status, std::optional<int>(422));
            detail = failure.body.toObject().value("detail").toArray();
        }
        // The body has a number as username and nothing else. That gives one type error and two
        // missing fields, in the order username, display_name, password; the other registration
        // fields are not reported when absent.
        QCOMPARE(detail.size(), 3);
        QCOMPARE(detail.at(0).toObject().value("msg").toString(),
                 QStringLiteral("Input should be a valid string"));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(detail.at(1).toObject().value("loc").toArray(), (QJsonArray{"body", "display_name"}));
        QCOMPARE(detail.at(1).toObject().value("msg").toString(), QStringLiteral("Field required"));
        QCOMPARE(detail.at(2).toObject().value("loc").toArray(), (QJsonArray{"body", "password"}));
    }

    // Checks what the request gives away, which attempts use up the code, and what the finished
    // reset does to old sessions and the old password.
    void passwordReset()
    {
        // Signs in before the reset, so that there is an open session for the reset to end.
        auto before = makeClient();
        blockingWait(before->login("demo", kDemoPassword));

        auto client = makeClient();
        // An address nobody has bound gets the same answer and no mail.
        const QJsonObject unknown = blockingWait(client->requestPasswordReset("ghost@qq.com"));
        QCOMPARE(unknown.value("ok").toBool(), true);
        QCOMPARE(m_sim->lastMailCode("ghost@qq.com"), std::nullopt);

        const QJsonObject asked = blockingWait(client->requestPasswordReset("demo@qq.com"));
        // Equal answers for a bound and an unbound address mean that the caller cannot learn from
        // them which addresses have accounts.
        QCOMPARE(asked, unknown);
        const QString code = mailCode("demo@qq.com");
        QVERIFY(!code.isEmpty());

        VERIFY_FAILURE(client->confirmPasswordReset("999999x", "demo@qq.com", kStrongPassword), kBadCode,
                       400);
        // A weak password is refused without using up the code.
        VERIFY_FAILURE(client->confirmPasswordReset(code, "demo@qq.com", "short"),
                       QStringLiteral("密码至少 10 位，需包含大小写字母、数字和特殊字符。"), 400);
        // The same code still works after a wrong guess and a weak password. The next line shows
        // that this success is what uses it up.
        QCOMPARE(
            blockingWait(client->confirmPasswordReset(code, "demo@qq.com", kStrongPassword)).value("ok").toBool(),
            true);
        VERIFY_FAILURE(client->confirmPasswordReset(code, "demo@qq.com", kStrongPassword), kBadCode, 400);

        // The reset ended the sessions opened before it.
        VERIFY_FAILURE(before->checkAuth(), QStringLiteral("登录已失效，请重新登录。"), 401);
        VERIFY_FAILURE(client->login("demo", kDemoPassword), kWrongCredentials, 401);
        QCOMPARE(blockingWait(client->login("demo", kStrongPassword))
                     .value("user")
                     .toObject()
                     .value("username")
                     .toString(),
                 QStringLiteral("demo"));
    }

    // Moves the gateway's clock instead of waiting, and shows that the reset code and the session
    // run out at different times.
    void expiry()
    {
        auto client = makeClient();
        blockingWait(client->login("demo", kDemoPassword));
        blockingWait(client->requestPasswordReset("demo@qq.com"));
        const QString code = mailCode("demo@qq.com");

        // One second past the 600 that a mail code lasts. The session opened at the same time must
        // still be valid.
        m_sim->advanceClock(601s);
        VERIFY_FAILURE(client->confirmPasswordReset(code, "demo@qq.com", kStrongPassword), kBadCode, 400);
        QCOMPARE(blockingWait(client->checkAuth()).value("username").toString(), QStringLiteral("demo"));

        // The steps add up, so the sign-in now lies 30 days and 601 seconds back on the gateway's
        // clock.
        m_sim->advanceClock(std::chrono::hours(24 * 30));
        VERIFY_FAILURE(client->checkAuth(), QStringLiteral("登录已失效，请重新登录。"), 401);
    }

    // Runs two gateways one after the other over the same data folder and checks that account,
    // session, policy and used invitation all carry over.
    void stateSurvivesRestartWithData()
    {
        const QString dataDir = m_dir->filePath(QStringLiteral("gateway"));
        QString token;
        QString userId;
        {
            // The block destroys the first gateway before its file is read and before the second
            // one opens the folder.
            sim::GatewaySim first({dataDir, 0});
            QVERIFY(first.listen() != 0);
            // Public, no e-mail needed, invitation needed: the registration below can do without a
            // mail code but still spends an invitation, which the second gateway must remember.
            first.setRegistrationPolicy(true, false, true);
            auto client = makeClient(first);
            const QJsonObject answer = blockingWait(client->registerAccount(
                "keeper", "守护者", first.invitationCodes().value(0), kStrongPassword, {}, {}));
            userId = answer.value("user").toObject().value("id").toString();
            token = sessionToken(*client);
        }

        // Secrets are stored in the safe form only.
        QFile file(QDir(dataDir).filePath(QStringLiteral("gateway-state.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray saved = file.readAll();
        QVERIFY(!saved.contains(kStrongPassword.toUtf8()));
        QVERIFY(!saved.contains(token.toLatin1()));
        // Masks the read bits of group and others and expects neither to be set, so other accounts
        // on the machine cannot read the state file.
        QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

        sim::GatewaySim second({dataDir, 0});
        QVERIFY(second.listen() != 0);
        // A new gateway starts with 5 unused codes, as registrationRefusals() checks, and the
        // registration took one.
        QCOMPARE(second.invitationCodes().size(), 4);
        // The cookie from before the restart still opens the session (cookies ignore the port).
        auto client = makeClient(second);
        QCOMPARE(blockingWait(client->checkAuth()).value("id").toString(), userId);
        const QJsonObject policy = blockingWait(client->bootstrap());
        QCOMPARE(policy.value("registration_email_required").toBool(), false);
        // Ends the restored session first, so that the sign-in that follows has to be checked
        // against the saved password data.
        blockingWait(client->logout());
        QCOMPARE(
            blockingWait(client->login("keeper", kStrongPassword)).value("user").toObject().value("id").toString(),
            userId);
    }

    void latencyHoldsAnswersWithoutBlocking()
    {
        // No data folder, and 300 milliseconds of delay for the answers.
        sim::GatewaySim slow({{}, 300});
        QVERIFY(slow.listen() != 0);
        auto client = makeClient(slow);

        QElapsedTimer timer;
        timer.start();
        // Both requests wait at the same time: the delay must not hold up the event loop.
        auto first = client->bootstrap();
        // Started before the first is waited for. Waiting in between would put the two delays one
        // after the other.
        auto second = client->bootstrap();
        blockingWait(std::move(first));
        blockingWait(std::move(second));
        const qint64 elapsed = timer.elapsed();
        // Overlapping requests take about 300 ms and consecutive ones at least 600. The lower
        // bound leaves 10 ms for timer inaccuracy, and the upper one stays 20 ms below the
        // consecutive case.
        QVERIFY2(elapsed >= 290, qPrintable(QString::number(elapsed)));
        QVERIFY2(elapsed < 580, qPrintable(QString::number(elapsed)));
    }

    // If a check fails midway, the destructor of `process` kills the program, so no gateway is
    // left running.
    void programStartsAndAnswers()
    {
        QProcess process;
        // Keeps messages on standard error out of the line that is parsed below.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QElapsedTimer timer;
        timer.start();
        // Port 0 lets the system choose a free port, so the test has to learn the address from the
        // program's output.
        process.start(QStringLiteral(KAVREL_GATEWAY_SIM_PATH), {"--port", "0"});
        QVERIFY2(process.waitForStarted(5000), qPrintable(process.errorString()));
        // Output may arrive in pieces, so this waits for a whole line. It also ends when nothing
        // comes for 5 seconds or the program exits; the pattern below then fails and shows what
        // was read.
        while (!process.canReadLine() && process.waitForReadyRead(5000)) {
        }
        const QString firstLine = QString::fromUtf8(process.readLine()).trimmed();
        const qint64 startMs = timer.elapsed();
        qInfo("kavrel-gateway-sim printed its address %lld ms after being started", startMs);

        // The first group is the origin used for the request, the second the port alone.
        const QRegularExpressionMatch match =
            QRegularExpression(QStringLiteral("^listening on (http://127\\.0\\.0\\.1:(\\d+))$"))
                .match(firstLine);
        QVERIFY2(match.hasMatch(), qPrintable(firstLine));
        QVERIFY(match.captured(2).toInt() > 0);
        QVERIFY2(startMs < 3000, "the local gateway should start in well under a second");

        // Uses Qt's plain network access rather than GatewayClient, so the program is tested
        // without the client's cookies and error handling. Declared before the reply, it is also
        // destroyed after it.
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> reply(
            network.get(QNetworkRequest(QUrl(match.captured(1) + QStringLiteral("/api/bootstrap")))));
        // Created after get() but still in time, because the reply signals its end from the event
        // loop, which has not run since.
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
        const QJsonObject bootstrap = QJsonDocument::fromJson(reply->readAll()).object();
        QCOMPARE(bootstrap.value("allow_public_registration").toBool(), true);

        process.terminate();
        QVERIFY(process.waitForFinished(5000));
    }
};

// Provides an event loop without a display, which the client and the in-process gateway share. The
// include after it is needed because a class with Q_OBJECT is defined in a source file.
QTEST_GUILESS_MAIN(AccountsE2eTest)
#include "tst_accounts_e2e.moc"
