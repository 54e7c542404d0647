// The account screens' logic without widgets: policy, checks, the e-mail code cooldown, and the
// requests sign-in, registration and reset send, against the scripted gateway.

#include "email_code_sender.h"
#include "login_controller.h"
#include "mail_domains.h"
#include "password_reset_controller.h"
#include "providers.h"
#include "register_controller.h"
#include "scripted_gateway.h"
#include "ui_test_support.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Drives the login, registration and password-reset controllers without widgets, each over a
// SessionStore whose client talks to a ScriptedGateway. Pure rules, such as allowed addresses,
// policy flags and form checks, are tested from data tables. The flows follow one path: script a
// reply for a route, call the controller, wait for its signal, then look at the recorded request,
// the controller's errors and the store's providers. Input refused locally must leave the
// gateway's request list empty. The declarations let replies and forms travel through test data
// columns.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)
Q_DECLARE_METATYPE(kavrel::RegistrationForm)

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Shared by the scripted answer and by the check on energyProvider, so both sides compare the same
// object. In each entry used and remaining add up to total: 2 + 3 = 5 and 0 + 1 = 1.
const QJsonObject kQuota{{"generate", QJsonObject{{"remaining", 3}, {"total", 5}, {"used", 2}}},
                         {"edit", QJsonObject{{"remaining", 1}, {"total", 1}, {"used", 0}}}};

// The answer for a successful sign-in, used for registration as well, because both publish the
// user in the same way.
QJsonObject signedInAnswer()
{
    return {{"user", QJsonObject{{"id", "7"}, {"username", "lin"}, {"quota_summary", kQuota}}}};
}

/// A session store over a scripted gateway.
struct Fixture
{
    // Listens before the store is built, because the origin goes into the client's Config. qFatal
    // ends the run, since a QVERIFY in a constructor would merely return from it and leave store
    // null.
    Fixture()
    {
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{gateway.origin(), prefs.dir.filePath(".cookies")});
    }

    ScriptedGateway gateway;
    TempPreferences prefs;
    // Declared last and so destroyed first: the store was built on *prefs.store and its client
    // points at the gateway, and both must outlive it.
    std::unique_ptr<SessionStore> store;
};

// The argument order is the field order of RegistrationForm, and the error lists in the
// registration rows follow the same order.
RegistrationForm form(const QString &account, const QString &name, const QString &email, const QString &code,
                      const QString &invitation, const QString &password, const QString &confirmation)
{
    return {account, name, email, code, invitation, password, confirmation};
}

// The text expected wherever an address outside the allowed domains is refused, both in
// registration and in password reset.
const QString kDomain = mailDomainMessage();

} // namespace

class AuthControllersTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mailAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("allowed");
        // Addresses are built from the list itself, so the rows keep their meaning when the
        // domains change.
        const QString domain = allowedMailDomains().first();
        QTest::newRow("plain") << u"lin@"_s + domain << true;
        // The domain is compared without regard to case.
        QTest::newRow("upper case") << u"LIN.Wu@"_s + domain.toUpper() << true;
        QTest::newRow("every domain") << u"a@"_s + allowedMailDomains().last() << true;
        QTest::newRow("nothing before @") << u"@"_s + domain << false;
        QTest::newRow("blank inside") << u"lin wu@"_s + domain << false;
        // U+3000 counts as a blank too, not only the ASCII space.
        QTest::newRow("ideographic blank") << u"lin\u3000@"_s + domain << false;
        QTest::newRow("two @") << u"a@b@"_s + domain << false;
        // The whole domain has to match. An allowed domain preceded by "mail.", or followed by
        // ".cn" as in the next row, is refused.
        QTest::newRow("sub-domain") << u"a@mail."_s + domain << false;
        QTest::newRow("longer domain") << u"a@"_s + domain + u".cn"_s << false;
        // The check itself does not trim, so a caller has to trim before asking.
        QTest::newRow("trailing blank") << u"a@"_s + domain + u" "_s << false;
        QTest::newRow("other domain") << u"a@example.org"_s << false;
    }

    void mailAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, allowed);
        QCOMPARE(isAllowedMailAddress(address), allowed);
    }

    void domainMessageNamesEachDomain()
    {
        // The count is pinned because the list's first and last entries stand in for it in other
        // rows.
        QCOMPARE(allowedMailDomains().size(), 3);
        for (const QString &domain : allowedMailDomains())
            QVERIFY2(kDomain.contains(domain), qPrintable(kDomain));
        // The names are joined with "、" except before the last one, which gets "和": a.com、b.com 和
        // c.com.
        QCOMPARE(mailDomainMessage({u"a.com"_s, u"b.com"_s, u"c.com"_s}), u"目前仅支持 a.com、b.com 和 c.com 邮箱。"_s);
    }

    void policyFromBootstrap_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("email");
        QTest::addColumn<bool>("invite");
        // A missing key leaves its flag on, so an empty record means open registration with both
        // e-mail and invitation required.
        QTest::newRow("empty record") << QJsonObject{} << true << true << true;
        QTest::newRow("all false") << QJsonObject{{"allow_public_registration", false},
                                                  {"registration_email_required", false},
                                                  {"registration_invite_required", false}}
                                   << false << false << false;
        // Only exactly false turns a flag off.
        QTest::newRow("look-alikes of false") << QJsonObject{{"allow_public_registration", "false"},
                                                             {"registration_email_required", 0},
                                                             {"registration_invite_required", QJsonValue::Null}}
                                              << true << true << true;
    }

    void policyFromBootstrap()
    {
        QFETCH(QJsonObject, record);
        const RegistrationPolicy policy = RegistrationPolicy::fromBootstrap(record);
        // QTEST compares with the column of that name in the current row.
        QTEST(policy.publicRegistration, "open");
        QTEST(policy.emailRequired, "email");
        QTEST(policy.invitationRequired, "invite");
    }

    void registrationChecks_data()
    {
        QTest::addColumn<RegistrationForm>("form");
        QTest::addColumn<bool>("emailRequired");
        QTest::addColumn<bool>("inviteRequired");
        QTest::addColumn<QStringList>("errors"); // in field order; empty where none

        const QString mail = u"lin@"_s + allowedMailDomains().first();
        const QString pw = u"Secret-pass-1"_s;
        // A list of seven empty strings, one for each field, stands for a form without errors. The
        // display name has two characters, exactly the lower limit.
        QTest::newRow("valid") << form(u"lin_wu"_s, u"林"_s + u"木"_s, mail, u"123456"_s, u"INVITE"_s, pw, pw)
                               << true << true << QStringList(7);
        // Each field reports its own error in the same pass; the first one does not hide the rest.
        QTest::newRow("everything empty")
            << form({}, {}, {}, {}, {}, {}, {}) << true << true
            << QStringList{u"请输入账号。"_s, u"请输入显示名称。"_s, u"请填写邮箱。"_s, u"请先获取并填写邮箱验证码。"_s,
                           u"请输入邀请码。"_s, u"请输入密码。"_s, u"请再次输入密码。"_s};
        // Each value misses one rule. " abc " has five characters but only three once trimmed,
        // below the minimum of 4, and the code " " counts as not given. The password "short" has 5
        // of the 10 characters needed, and "shorter" differs from it.
        QTest::newRow("short values")
            << form(u" abc "_s, u"林"_s, u"lin@example.org"_s, u" "_s, u"abc"_s, u"short"_s, u"shorter"_s) << true
            << true
            << QStringList{u"账号长度需为 4 到 24 位。"_s, u"显示名称长度需为 2 到 32 个字符。"_s, kDomain,
                           u"请先获取并填写邮箱验证码。"_s, u"邀请码格式不正确。"_s, u"密码至少需要 10 位。"_s,
                           u"两次输入的密码不一致。"_s};
        // Six characters pass the length rule, so the leading digit alone causes the error. The
        // code "1" is accepted, since the form check asks only that one is given.
        QTest::newRow("account shape")
            << form(u"9lives"_s, u"名字"_s, mail, u"1"_s, u"INVITE"_s, pw, pw) << true << true
            << QStringList{u"账号需以小写字母开头，只允许小写字母、数字、下划线和短横线。"_s, {}, {}, {}, {}, {}, {}};
        // Once an address is given its code becomes mandatory, even though the policy asks for
        // neither. The empty invitation stays acceptable.
        QTest::newRow("optional e-mail given still needs its code")
            << form(u"lin_wu"_s, u"名字"_s, mail, {}, {}, pw, pw) << false << false
            << QStringList{{}, {}, {}, u"请先获取并填写邮箱验证码。"_s, {}, {}, {}};
        QTest::newRow("optional e-mail and invitation left out")
            << form(u"lin_wu"_s, u"名字"_s, {}, {}, {}, pw, pw) << false << false << QStringList(7);
        // Only one side has the leading blank. Were passwords trimmed, the two would match and no
        // error would appear.
        QTest::newRow("password kept with its blanks")
            << form(u"lin_wu"_s, u"名字"_s, mail, u"1"_s, u"INVITE"_s, u" "_s + pw, pw) << true << true
            << QStringList{{}, {}, {}, {}, {}, {}, u"两次输入的密码不一致。"_s};
    }

    void registrationChecks()
    {
        QFETCH(RegistrationForm, form);
        QFETCH(bool, emailRequired);
        QFETCH(bool, inviteRequired);
        QFETCH(QStringList, errors);
        // The first policy flag is fixed at true; the rows vary only the other two.
        const RegistrationErrors found = validateRegistration(form, {true, emailRequired, inviteRequired});
        // Both sides become lists, so a message under the wrong field fails as surely as a wrong
        // message.
        QCOMPARE(QStringList(found.begin(), found.end()), errors);
    }

    void resetEmailFromIdentifier_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("email");
        QTest::newRow("e-mail, trimmed") << u"  lin@qq.com "_s << u"lin@qq.com"_s;
        // An empty result means the identifier cannot be used as an e-mail address.
        QTest::newRow("account name") << u"lin_wu"_s << QString();
        // The domain needs a dot, so localhost does not pass.
        QTest::newRow("no dot in the domain") << u"lin@localhost"_s << QString();
        QTest::newRow("ideographic space inside") << u"a\u3000b@qq.com"_s << QString();
        // A no-break space, U+00A0, counts as a blank inside the address and rules it out.
        QTest::newRow("no-break space in the domain") << u"ab@qq\u00a0mail.com"_s << QString();
        QTest::newRow("ideographic spaces around, trimmed") << u"\u3000lin@qq.com\u3000"_s << u"lin@qq.com"_s;
    }

    void resetEmailFromIdentifier()
    {
        QFETCH(QString, identifier);
        QTEST(LoginController::resetEmailFor(identifier), "email");
    }

    // Both errors at once and no request; then the identifier trimmed and the password as typed.
    void signInChecksThenSends()
    {
        Fixture f;
        // The route would answer if asked, so the empty request list further down comes from the
        // local check alone.
        f.gateway.on("POST", "/api/auth/login", ScriptedReply::json(200, signedInAnswer()));
        LoginController login(*f.store);
        // An identifier made of blanks counts as empty. signIn() returns false when it refuses
        // locally and true when a request is on its way.
        QVERIFY(!login.signIn(u"   "_s, QString()));
        QCOMPARE(login.identifierError(), u"请输入用户名、账号或邮箱。"_s);
        QCOMPARE(login.passwordError(), u"请输入密码。"_s);
        QVERIFY(f.gateway.requests().isEmpty());

        // The spy is attached before signIn(), so the signal cannot pass unseen.
        QSignalSpy signedIn(&login, &LoginController::signedIn);
        QVERIFY(login.signIn(u"  lin  "_s, u" pass word "_s));
        // Checked before the event loop runs again: the controller is busy from the call itself
        // until the reply has been handled.
        QVERIFY(login.isBusy());
        QVERIFY(login.identifierError().isEmpty() && login.passwordError().isEmpty());
        QVERIFY(signedIn.wait(5000));
        QVERIFY(!login.isBusy());
        const QJsonValue body = f.gateway.requests("POST", "/api/auth/login").first().json;
        QCOMPARE(body["username"].toString(), u"lin"_s);
        // The blanks around the password survive, because they may be part of it.
        QCOMPARE(body["password"].toString(), u" pass word "_s);
        QCOMPARE(f.store->authStateProvider.value()->value("username").toString(), u"lin"_s);
        QCOMPARE(f.store->energyProvider.value(), kQuota);
        // By the end of sign-in the gateway's origin is stored in the preferences under
        // server_url.
        QCOMPARE(f.prefs.store->value(u"server_url"_s).toString(), f.gateway.origin());
    }

    void signInFailuresAreNotices_data()
    {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("notice");
        // Status 200 is not enough: a user without quota_summary is treated as a failed sign-in
        // and gets the general message.
        QTest::newRow("no quota summary")
            << ScriptedReply::json(200, QJsonObject{{"user", QJsonObject{{"id", "7"}}}}) << u"登录失败，请检查账号和密码。"_s;
        QTest::newRow("no user") << ScriptedReply::json(200, QJsonObject{{"ok", true}}) << u"登录失败，请检查账号和密码。"_s;
        // When the gateway sends a detail, that text replaces the general message.
        QTest::newRow("gateway's own message")
            << ScriptedReply::json(401, QJsonObject{{"detail", "账号或密码不正确，请重新输入。"}})
            << u"账号或密码不正确，请重新输入。"_s;
    }

    void signInFailuresAreNotices()
    {
        QFETCH(ScriptedReply, reply);
        Fixture f;
        f.gateway.on("POST", "/api/auth/login", reply);
        LoginController login(*f.store);
        QSignalSpy notices(&login, &LoginController::notice);
        QSignalSpy signedIn(&login, &LoginController::signedIn);
        QVERIFY(login.signIn(u"lin"_s, u"whatever"_s));
        QVERIFY(notices.wait(5000));
        QTEST(notices.first().first().toString(), "notice");
        QCOMPARE(signedIn.count(), 0);
        QVERIFY(!login.isBusy());
        // A failed sign-in must leave no user behind in the store, not even for the row whose
        // answer held one.
        QVERIFY(!f.store->authStateProvider.value().has_value());
    }

    void policyFailureKeepsTheLinkShown()
    {
        Fixture f;
        // Only the registration flag is in the record, so the two requirements keep their default
        // of true.
        f.gateway.on("GET", "/api/bootstrap", ScriptedReply::json(200, QJsonObject{{"allow_public_registration", false}}));
        LoginController closed(*f.store);
        QSignalSpy changed(&closed, &LoginController::changed);
        closed.loadPolicy();
        QVERIFY(changed.wait(5000));
        QVERIFY(!closed.isRegistrationOpen());

        // Scripts the same route again, now failing with an empty body, for a second controller.
        f.gateway.on("GET", "/api/bootstrap", ScriptedReply::empty(500));
        RegisterController registration(*f.store);
        QSignalSpy registrationChanged(&registration, &RegisterController::changed);
        registration.loadPolicy();
        QVERIFY(registrationChanged.wait(5000));
        // A failed load still emits changed, and the policy stays at its strict side: e-mail and
        // invitation both required.
        QVERIFY(registration.policy().emailRequired && registration.policy().invitationRequired);
        QCOMPARE(registration.subtitle(), u"使用邀请码创建账号，并完成邮箱验证用于登录和找回密码。"_s);
    }

    // After a code went out the button counts down from 60s to 1s, then offers "发送邮件" again.
    void codeCooldown()
    {
        Fixture f;
        f.gateway.on("POST", "/api/auth/email-code", ScriptedReply::json(200, QJsonObject{}));
        RegisterController registration(*f.store);
        EmailCodeSender &sender = registration.codeSender();
        // Shortens the tick so that all sixty steps fit well inside the 5000 ms wait further down.
        sender.setTickInterval(2);

        registration.sendCode(u"  "_s);
        QCOMPARE(registration.error(RegisterField::email), u"请先填写邮箱。"_s);
        registration.sendCode(u"lin@example.org"_s);
        QCOMPARE(registration.error(RegisterField::email), kDomain);
        QVERIFY(f.gateway.requests().isEmpty());

        QStringList captions;
        // changed can fire while the caption stays the same, so a caption is noted only when it
        // differs from the last one. The list then holds the sequence a user would see.
        connect(&sender, &EmailCodeSender::changed, this, [&] {
            if (captions.isEmpty() || captions.last() != sender.caption())
                captions << sender.caption();
        });
        QSignalSpy notices(&registration, &RegisterController::notice);
        // A leading blank and an upper-case domain: the check has to accept both, and the request
        // must keep the case.
        const QString typed = u" Lin@"_s + allowedMailDomains().first().toUpper();
        registration.sendCode(typed);
        QVERIFY(registration.error(RegisterField::email).isEmpty());
        // During the request the button is blocked by the sending state, as the cooldown starts
        // only after success.
        QVERIFY(sender.isSending() && !sender.canSend());
        QVERIFY(notices.wait(5000));
        QCOMPARE(notices.first().first().toString(), u"验证码已发送，请查看邮箱。"_s);
        // The countdown must be running by the time the wait for the notice returns. Otherwise the
        // caption would match at once and the captions noted would fall short.
        QTRY_COMPARE_WITH_TIMEOUT(sender.caption(), u"发送邮件"_s, 5000);
        // The first entry comes from the change to sending, when the caption is still "发送邮件". With
        // 60 counts and the final caption the list has 62 entries.
        QStringList expected{u"发送邮件"_s};
        for (int seconds = 60; seconds >= 1; --seconds)
            expected << u"%1s"_s.arg(seconds);
        expected << u"发送邮件"_s;
        QCOMPARE(captions, expected);
        QVERIFY(sender.canSend());
        // Sent trimmed, in the case typed, for binding.
        const QJsonValue body = f.gateway.requests().first().json;
        QCOMPARE(body["email"].toString(), typed.trimmed());
    }

    void codeFailureNeedsNoCooldown()
    {
        Fixture f;
        f.gateway.on("POST", "/api/auth/password-reset", ScriptedReply::empty(500));
        PasswordResetController reset(*f.store);
        QSignalSpy notices(&reset, &PasswordResetController::notice);
        reset.sendCode(u"lin@"_s + allowedMailDomains().first());
        QVERIFY(notices.wait(5000));
        // The text for an empty 500 is left open; the user must merely be told something.
        QVERIFY(!notices.first().first().toString().isEmpty());
        // No code went out, so there is nothing to wait for and the user can try again at once.
        QCOMPARE(reset.codeSender().cooldown(), 0);
        QVERIFY(reset.codeSender().canSend());
    }

    // With the invitation not required an empty one is not sent; the user is published like sign-in.
    void registrationSendsWhatThePolicyAsks()
    {
        Fixture f;
        f.gateway.on("GET", "/api/bootstrap",
                     ScriptedReply::json(200, QJsonObject{{"registration_email_required", false},
                                                          {"registration_invite_required", false}}));
        f.gateway.on("POST", "/api/auth/register", ScriptedReply::json(200, signedInAnswer()));
        RegisterController registration(*f.store);
        QSignalSpy changed(&registration, &RegisterController::changed);
        // The policy has to be loaded before submit(), because under the defaults the missing
        // e-mail and invitation would be refused.
        registration.loadPolicy();
        QVERIFY(changed.wait(5000));
        QCOMPARE(registration.subtitle(), u"创建账号后可绑定邮箱，用于邮箱登录和找回密码。"_s);

        QSignalSpy registered(&registration, &RegisterController::registered);
        // The trailing blank shows that the password is sent as typed, while the account and
        // display name are trimmed.
        const QString pw = u"Secret-pass-1 "_s;
        // The invitation is two blanks, which trim to nothing and so count as not given.
        QVERIFY(registration.submit(form(u" lin_wu "_s, u" 林木 "_s, {}, {}, u"  "_s, pw, pw)));
        QVERIFY(registered.wait(5000));
        const QJsonObject body = f.gateway.requests("POST", "/api/auth/register").first().json.toObject();
        // keys() is sorted, so the exact list can be compared. It also proves that no e-mail, code
        // or invitation key is sent, not even an empty one.
        QCOMPARE(body.keys(), (QStringList{u"display_name"_s, u"password"_s, u"username"_s}));
        QCOMPARE(body["username"].toString(), u"lin_wu"_s);
        QCOMPARE(body["display_name"].toString(), u"林木"_s);
        QCOMPARE(body["password"].toString(), pw);
        QVERIFY(f.store->authStateProvider.value().has_value());
        // Signed in as the new user, so that its image requests are recovered under its id.
        QCOMPARE(f.store->gatewayClient().sessionUserId(), std::optional<QString>(u"7"_s));
    }

    void editingClearsTheRightErrors()
    {
        Fixture f;
        RegisterController registration(*f.store);
        // An entirely empty form puts an error on every field, which gives the edits below
        // something to clear.
        QVERIFY(!registration.submit(form({}, {}, {}, {}, {}, {}, {})));
        // Editing the address clears the code's error as well, since a code belongs to one
        // address. Likewise, editing the password clears the confirmation's error, while unrelated
        // fields keep theirs.
        registration.fieldEdited(RegisterField::email);
        QVERIFY(registration.error(RegisterField::email).isEmpty());
        QVERIFY(registration.error(RegisterField::emailCode).isEmpty());
        QVERIFY(!registration.error(RegisterField::password).isEmpty());
        registration.fieldEdited(RegisterField::password);
        QVERIFY(registration.error(RegisterField::confirmation).isEmpty());
        QVERIFY(!registration.error(RegisterField::account).isEmpty());
    }

    void resetChecksThenConfirms()
    {
        Fixture f;
        f.gateway.on("POST", "/api/auth/password-reset/confirm", ScriptedReply::json(200, QJsonObject{{"ok", true}}));
        PasswordResetController reset(*f.store);
        // All three fields are checked in one pass. The blank code counts as missing, and "short"
        // has 5 of the 10 characters needed.
        QVERIFY(!reset.submit({}, u" "_s, u"short"_s));
        QCOMPARE(reset.error(PasswordResetController::Field::email), u"请先填写邮箱。"_s);
        QCOMPARE(reset.error(PasswordResetController::Field::code), u"请输入验证码。"_s);
        QCOMPARE(reset.error(PasswordResetController::Field::newPassword), u"新密码至少需要 10 位。"_s);
        // A second submit replaces the earlier errors: the same field now reports a missing
        // password instead of a short one.
        QVERIFY(!reset.submit(u"lin@example.org"_s, u"1"_s, {}));
        QCOMPARE(reset.error(PasswordResetController::Field::email), kDomain);
        QCOMPARE(reset.error(PasswordResetController::Field::newPassword), u"请输入新密码。"_s);
        QVERIFY(f.gateway.requests().isEmpty());

        QSignalSpy done(&reset, &PasswordResetController::resetDone);
        QSignalSpy notices(&reset, &PasswordResetController::notice);
        const QString mail = u"lin@"_s + allowedMailDomains().first();
        // The address and the code are trimmed before sending. The password keeps its leading
        // blank, which makes it 13 characters long.
        QVERIFY(reset.submit(u" "_s + mail, u" 123456 "_s, u" New-pass-123"_s));
        QVERIFY(done.wait(5000));
        // Read without a wait of its own, so the notice has to be out by the time resetDone has
        // been seen.
        QCOMPARE(notices.first().first().toString(), u"密码已重置，请重新登录。"_s);
        // The refused submits sent nothing, so the first recorded request is the confirmation.
        const QJsonValue body = f.gateway.requests().first().json;
        QCOMPARE(body["email"].toString(), mail);
        QCOMPARE(body["code"].toString(), u"123456"_s);
        QCOMPARE(body["new_password"].toString(), u" New-pass-123"_s);
    }
};

// The controllers are plain logic without widgets, so no GUI application is needed.
QTEST_GUILESS_MAIN(AuthControllersTest)
#include "tst_auth_controllers.moc"
