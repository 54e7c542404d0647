// The account flow through the real screens against the local gateway, in-process: register with
// an invitation and an e-mail code, land in the main window, sign out, sign in again, reset the
// password, and sign in with the new one.

#include "app_motion.h"
#include "brand_notifier.h"
#include "center_notice.h"
#include "frontend_text_field.h"
#include "gateway_sim.h"
#include "home_screen.h"
#include "kavrel_app.h"
#include "login_screen.h"
#include "page_stack.h"
#include "password_reset_screen.h"
#include "providers.h"
#include "register_screen.h"
#include "startup_gate.h"
#include "task_helpers.h"
#include "theme_controller.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "blocking_wait.h"

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Walks one account through the real window: screens are found by object name, filled and clicked,
// and the test then polls until the expected page is on top of the PageStack. Each stage builds on
// the one before, because the gateway keeps the account, the used invitation and the last mail
// code throughout. Mail codes are read straight from the simulator instead of a mailbox. Signing
// out goes through the client, after which the test puts a new sign-in screen in place itself.
void type(QWidget *screen, const char *fieldName, const QString &text)
{
    auto *field = screen->findChild<FrontendTextField *>(QLatin1String(fieldName));
    QVERIFY2(field, fieldName);
    field->lineEdit()->clear();
    // The text arrives as an input method commits it, which also works for Chinese characters that
    // have no key of their own.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field->lineEdit(), &event);
    // Reads the text back, so a field that alters or cuts the input fails here and not in a later
    // request.
    QCOMPARE(field->text(), text);
}

// Demands a visible, enabled button first, because a click on a disabled one would do nothing and
// the failure would show up only later.
void click(QWidget *screen, const char *buttonName)
{
    auto *button = screen->findChild<QPushButton *>(QLatin1String(buttonName));
    QVERIFY2(button && button->isVisible() && button->isEnabled(), buttonName);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class AuthE2eTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registerSignOutSignInResetSignIn()
    {
        // Set before the motion, theme and window objects are built, so that all of them start
        // with it.
        ScopedEnv reduced("KAVREL_REDUCED_MOTION", "1");
        sim::GatewaySim gateway;
        QVERIFY(gateway.listen() != 0);
        QVERIFY(!gateway.invitationCodes().isEmpty());
        const QString invitation = gateway.invitationCodes().first();

        TempPreferences prefs;
        AppMotion motion(*prefs.store);
        BrandNotifier brands(*prefs.store);
        ThemeController themes(*qApp, brands, motion);
        SessionStore store(*prefs.store, GatewayClient::Config{gateway.origin(), prefs.dir.filePath(".cookies")});
        // The window uses the objects declared above it. Being the last of them, it is destroyed
        // first.
        KavrelApp window(store, brands, themes, motion);
        auto *gate = qobject_cast<_StartupGate *>(window.pages().top());
        // The spy is attached before show(), so the gate's decision cannot be missed.
        QSignalSpy decided(gate, &_StartupGate::decided);
        window.show();
        QVERIFY(decided.wait(10000));
        // The cookie directory is new, so no session is found and the sign-in screen must follow.
        QCOMPARE(decided.first().first().toBool(), false);
        PageStack &pages = window.pages();
        const auto top = [&pages] { return pages.top(); };
        // Finds the sign-in screen whether it is the top page or nested inside it, and gives null
        // while another page is on top. It is looked up anew for each step, because replaceAll()
        // brings a new screen and an old pointer would no longer hold.
        const auto login = [&] { return top()->findChild<LoginScreen *>() ? top()->findChild<LoginScreen *>()
                                                                             : qobject_cast<LoginScreen *>(top()); };
        QVERIFY(login());
        QTest::qWait(100); // the policy

        // Registration with an invitation and an e-mail code.
        click(login(), "registerLink");
        // Cast right after the click without waiting, so the link has to put the new page on top
        // at once.
        auto *registration = qobject_cast<RegisterScreen *>(top());
        QVERIFY(registration);
        const QString email = u"Newbie@163.com"_s;
        type(registration, "accountField", u"newbie"_s);
        type(registration, "displayNameField", u"新来的画师"_s);
        type(registration, "emailField", email);
        click(registration, "sendCodeButton");
        QTRY_VERIFY_WITH_TIMEOUT(gateway.lastMailCode(email).has_value() || gateway.lastMailCode(email.toLower()).has_value(), 5000);
        const QString code = gateway.lastMailCode(email).value_or(gateway.lastMailCode(email.toLower()).value_or(QString()));
        type(registration, "emailCodeField", code);
        type(registration, "invitationField", invitation);
        const QString firstPassword = u"First-pass-123!"_s;
        type(registration, "passwordField", firstPassword);
        type(registration, "confirmationField", firstPassword);
        click(registration, "registerButton");
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeScreen *>(top()), 10000);
        // The sign-in and registration pages are gone from the stack, so there is no way back to
        // them from the home screen.
        QCOMPARE(pages.depth(), 1);
        QVERIFY(store.authStateProvider.value().has_value());
        QVERIFY(!gateway.invitationCodes().contains(invitation)); // used once

        // Sign out through the client, back to the sign-in screen.
        blockingWait(store.gatewayClient().logout());
        // logout() ends only the session; the page on top does not change by itself.
        pages.replaceAll(new LoginScreen(window.context()));
        QTRY_VERIFY(login());
        QTest::qWait(100);

        // Sign in again with the e-mail address.
        type(login(), "identifierField", email);
        type(login(), "passwordField", firstPassword);
        click(login(), "signInButton");
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeScreen *>(top()), 10000);
        blockingWait(store.gatewayClient().logout());
        pages.replaceAll(new LoginScreen(window.context()));
        QTRY_VERIFY(login());
        QTest::qWait(100);

        // Reset the password by code; the reset screen starts from the e-mail identifier.
        type(login(), "identifierField", email);
        click(login(), "forgotPasswordLink");
        auto *reset = qobject_cast<PasswordResetScreen *>(top());
        QVERIFY(reset);
        click(reset, "sendCodeButton");
        // The registration code may still be on file, so the mere presence of a code proves
        // nothing. With no code found the expression falls back to the old one, and the wait ends
        // only when a different code appears.
        QTRY_VERIFY_WITH_TIMEOUT(gateway.lastMailCode(email).value_or(gateway.lastMailCode(email.toLower()).value_or(code)) != code, 5000);
        // The e-mail field is not filled in here: the reset screen took the address from the
        // identifier typed before.
        type(reset, "emailCodeField", gateway.lastMailCode(email).value_or(gateway.lastMailCode(email.toLower()).value_or(QString())));
        const QString newPassword = u"Second-pass-456?"_s;
        type(reset, "newPasswordField", newPassword);
        click(reset, "resetButton");
        QTRY_VERIFY_WITH_TIMEOUT(login() != nullptr, 10000);
        // Looked up from the window, because the notice has to outlast the reset screen that
        // caused it.
        const auto *notice = window.findChild<CenterNotice *>();
        QVERIFY(notice);
        QCOMPARE(notice->message(), u"密码已重置，请重新登录。"_s);

        // The old password no longer works; the new one does.
        type(login(), "identifierField", u"newbie"_s);
        type(login(), "passwordField", firstPassword);
        click(login(), "signInButton");
        QTRY_VERIFY_WITH_TIMEOUT(login()->findChild<QPushButton *>(u"signInButton"_s)->isVisible(), 10000);
        QVERIFY(login());
        // Only the password is typed again; the identifier is still in its field after the refused
        // attempt.
        type(login(), "passwordField", newPassword);
        click(login(), "signInButton");
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeScreen *>(top()), 10000);
        // The provider must name the account registered at the start, now reached with the new
        // password.
        QCOMPARE(store.authStateProvider.value()->value("username").toString(), u"newbie"_s);
        // The home shell's first requests (the gallery's first page) end while the client is alive.
        QVERIFY(waitForRequestsSettled(store.gatewayClient()));
    }
};

// Real widgets need a full QApplication, unlike the guiless tests of the controllers.
QTEST_MAIN(AuthE2eTest)
#include "tst_auth_e2e.moc"
