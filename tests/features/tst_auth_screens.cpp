// The real sign-in, registration and reset screens in a window with a page stack, driven with the
// mouse and keyboard against the scripted gateway; and their pictures in three skins.

#include "app_brand.h"
#include "app_context.h"
#include "center_notice.h"
#include "frontend_password_field.h"
#include "frontend_text_field.h"
#include "login_screen.h"
#include "mail_domains.h"
#include "page_stack.h"
#include "progress_ring.h"
#include "password_reset_screen.h"
#include "providers.h"
#include "register_screen.h"
#include "scripted_gateway.h"
#include "text_block.h"
#include "ui_test_support.h"
#include "widget_fixture.h"

#include <QApplication>
#include <QDir>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the sign-in, registration and password-reset screens as a user would and checks what they
// show and what they send. Each test builds its own Window, which starts a scripted gateway,
// builds a session store and context on it, and pushes the sign-in screen onto a page stack. A
// test then waits for the bootstrap request, types and clicks in widgets found by object name, and
// reads back field errors, the centre notice or the requests the gateway recorded. Replies a test
// needs are registered before the click or key that sends the request. The last test saves each
// screen as a picture in every skin.
const QJsonObject kQuota{{"generate", QJsonObject{{"remaining", 3}, {"total", 5}, {"used", 2}}},
                         {"edit", QJsonObject{{"remaining", 1}, {"total", 1}, {"used", 0}}}};

/// Text as an input method commits it (QTest::keyClicks cannot type Chinese).
void commitText(QWidget *edit, const QString &text)
{
    // sendEvent() delivers the event before it returns, so the text is already in the edit when
    // the caller goes on.
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(edit, &event);
}

// Gives null when the screen has no FrontendTextField of that object name.
QLineEdit *editOf(QWidget *screen, const char *fieldName)
{
    auto *field = screen->findChild<FrontendTextField *>(QLatin1String(fieldName));
    return field ? field->lineEdit() : nullptr;
}

QString errorOf(QWidget *screen, const char *fieldName)
{
    auto *field = screen->findChild<FrontendTextField *>(QLatin1String(fieldName));
    // The marker text keeps a wrong field name from passing as a field without an error: the tests
    // that expect isEmpty() would otherwise succeed on a missing field.
    return field ? field->errorText() : u"<no field>"_s;
}

/// A window with a page stack whose first page is the sign-in screen, over a scripted gateway.
struct Window
{
    // The bootstrap object is the policy the gateway answers with; the default is an empty object,
    // so no policy key is set.
    explicit Window(QJsonObject bootstrap = {})
    {
        // A constructor cannot report a test failure to its caller, so a gateway without a port
        // ends the whole run here.
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        // The answer is registered before the first screen exists, so the policy request finds it
        // whenever it comes.
        gateway.on("GET", "/api/bootstrap", ScriptedReply::json(200, bootstrap));
        // The origin is read after listen() has succeeded. Cookies go to this window's own
        // temporary folder, so no session carries over from one test to the next.
        store = std::make_unique<SessionStore>(*app.preferences.store,
                                               GatewayClient::Config{gateway.origin(), cookies.path()});
        context = std::make_unique<AppContext>(AppContext{*store, app.brands, app.theme, app.motion, {}, {}});
        // A plain label takes the place of the home shell; signInHandsOverToHome() recognises it
        // by its object name.
        context->makeHome = [] {
            auto *home = new QLabel(u"home"_s);
            home->setObjectName(u"home"_s);
            return home;
        };
        // The lambda keeps this pointer and reads the context when it is called, so a Window must
        // stay where it was built.
        context->makeLogin = [this] { return new LoginScreen(*context); };
        pages = new PageStack(app.motion, &window);
        // The height matters: picturesInEverySkin() checks that the registration card fits into
        // these 860 pixels. No layout is set on the window, so the page stack is given its size by
        // hand.
        window.resize(900, 860);
        pages->resize(window.size());
        pages->push(context->makeLogin());
        window.show();
        activate(&window);
    }

    [[nodiscard]] QWidget *top() const { return pages->top(); }
    // The request reaching the gateway does not mean that the answer has been applied, hence the
    // extra 20 ms. Checks that depend on the policy's content still poll with QTRY where the
    // screen has to change.
    void waitForPolicy() { QTRY_VERIFY(!gateway.requests("GET", "/api/bootstrap").isEmpty()); QTest::qWait(20); }
    [[nodiscard]] QString notice() const
    {
        // An empty string means that the window holds no notice widget at all.
        const auto *shown = window.findChild<CenterNotice *>();
        return shown ? shown->message() : QString();
    }

    // Members are destroyed from the bottom up: the window goes first and takes the page stack and
    // its screens along, then the context, the store and the gateway. Moving the window above the
    // context or the store would let screens outlive what they were built on.
    ThemedApp app;
    QTemporaryDir cookies;
    ScriptedGateway gateway;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<AppContext> context;
    QWidget window;
    // Owned by the window through its parent, so it is not deleted here.
    PageStack *pages = nullptr;
};

void click(QWidget *screen, const char *buttonName)
{
    auto *button = screen->findChild<QPushButton *>(QLatin1String(buttonName));
    QVERIFY2(button, buttonName);
    // A disabled button swallows a click without a trace, and the test would then fail somewhere
    // later. Checking first names the button. A failed check leaves this helper only; the calling
    // test is marked as failed but runs on.
    QVERIFY2(button->isVisible() && button->isEnabled(), buttonName);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// Qt Test runs each private slot as a test, initTestCase() before the others, and feeds a test
// from the slot of the same name ending in _data.
class AuthScreensTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Held in a member rather than a local, so the setting lasts for all tests; it is made
        // before the first Window builds its themed application.
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        // mkpath() also succeeds when the folder is already there, so repeated runs pass.
        QVERIFY(QDir().mkpath(screensFolder()));
    }

    void signInWithBothFieldsEmptyShowsBothErrors()
    {
        Window w;
        w.waitForPolicy();
        click(w.top(), "signInButton");
        QCOMPARE(errorOf(w.top(), "identifierField"), u"请输入用户名、账号或邮箱。"_s);
        QCOMPARE(errorOf(w.top(), "passwordField"), u"请输入密码。"_s);
        QVERIFY(w.gateway.requests("POST", "/api/auth/login").isEmpty());

        // Editing a field clears its own error only.
        QTest::keyClicks(editOf(w.top(), "identifierField"), u"l"_s);
        QVERIFY(errorOf(w.top(), "identifierField").isEmpty());
        QCOMPARE(errorOf(w.top(), "passwordField"), u"请输入密码。"_s);
    }

    // The identifier is sent trimmed, the password with its blanks; the home shell replaces the screen.
    void signInHandsOverToHome()
    {
        Window w;
        // The 100 ms delay holds the busy state long enough to be seen; with an immediate answer
        // the home page could replace the screen before the spinner is checked.
        w.gateway.on("POST", "/api/auth/login",
                     ScriptedReply::json(200, QJsonObject{{"user", QJsonObject{{"id", 3}, {"quota_summary", kQuota}}}})
                         .withDelay(100));
        w.waitForPolicy();
        QTest::keyClicks(editOf(w.top(), "identifierField"), u"  lin  "_s);
        commitText(editOf(w.top(), "passwordField"), u" 密码 pass "_s);
        // Return in the password field submits the form; the button is not clicked in this test.
        QTest::keyClick(editOf(w.top(), "passwordField"), Qt::Key_Return);
        // Busy: a spinner instead of the button, the links disabled.
        QTRY_VERIFY(w.top()->findChild<ProgressRing *>(u"signInSpinner"_s)->isVisible());
        QVERIFY(!w.top()->findChild<QPushButton *>(u"signInButton"_s)->isVisible());
        QVERIFY(!w.top()->findChild<QPushButton *>(u"forgotPasswordLink"_s)->isEnabled());
        QTRY_COMPARE(w.top()->objectName(), u"home"_s);
        // A depth of 1 shows that home replaced the sign-in screen; had it been pushed on top, the
        // depth would be 2 and going back would reach the sign-in again.
        QCOMPARE(w.pages->depth(), 1);
        // Home being on top proves that the request was answered, so first() has an entry to
        // return.
        const QJsonValue body = w.gateway.requests("POST", "/api/auth/login").first().json;
        QCOMPARE(body["username"].toString(), u"lin"_s);
        QCOMPARE(body["password"].toString(), u" 密码 pass "_s);
    }

    void gatewayErrorIsItsNotice()
    {
        Window w;
        w.gateway.on("POST", "/api/auth/login",
                     ScriptedReply::json(401, QJsonObject{{"detail", "账号或密码不正确，请重新输入。"}}));
        w.waitForPolicy();
        QTest::keyClicks(editOf(w.top(), "identifierField"), u"lin"_s);
        QTest::keyClicks(editOf(w.top(), "passwordField"), u"wrong-one"_s);
        click(w.top(), "signInButton");
        QTRY_COMPARE(w.notice(), u"账号或密码不正确，请重新输入。"_s);
        QVERIFY(qobject_cast<LoginScreen *>(w.top()));
        QCOMPARE(editOf(w.top(), "passwordField")->text(), u"wrong-one"_s); // typed values kept
        // The busy state has to end after a refusal too, or the user could not try again.
        QVERIFY(w.top()->findChild<QPushButton *>(u"signInButton"_s)->isEnabled());
    }

    void registrationLinkFollowsThePolicy()
    {
        Window closed(QJsonObject{{"allow_public_registration", false}});
        closed.waitForPolicy();
        // The link is hidden once the policy answer has been applied, so this check polls.
        QTRY_VERIFY(!closed.top()->findChild<QPushButton *>(u"registerLink"_s)->isVisible());
        QVERIFY(closed.top()->findChild<QPushButton *>(u"forgotPasswordLink"_s)->isVisible());

        // A policy that does not mention registration leaves the link visible. The wait gives the
        // answer time to arrive, so that this is more than a look at the screen's initial state.
        Window open;
        open.waitForPolicy();
        QVERIFY(open.top()->findChild<QPushButton *>(u"registerLink"_s)->isVisible());
    }

    void resetScreenTakesAnEmailIdentifier_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("prefilled");
        // The blanks around the address are dropped on the way to the reset screen. An identifier
        // that is not an address, such as lin_wu, leaves the e-mail field empty.
        QTest::newRow("e-mail") << u" lin@qq.com "_s << u"lin@qq.com"_s;
        QTest::newRow("account") << u"lin_wu"_s << QString();
    }

    void resetScreenTakesAnEmailIdentifier()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, prefilled);
        Window w;
        w.waitForPolicy();
        QTest::keyClicks(editOf(w.top(), "identifierField"), identifier);
        click(w.top(), "forgotPasswordLink");
        auto *reset = qobject_cast<PasswordResetScreen *>(w.top());
        QVERIFY(reset);
        QCOMPARE(editOf(reset, "emailField")->text(), prefilled);
        // Escape goes back to sign-in.
        QTest::keyClick(editOf(reset, "emailField"), Qt::Key_Escape);
        QTRY_VERIFY(qobject_cast<LoginScreen *>(w.top()));
    }

    // With the e-mail optional, an address typed still needs its code; three characters of
    // invitation are refused; nothing is sent.
    void registrationChecksShowUnderTheFields()
    {
        Window w(QJsonObject{{"registration_email_required", false}});
        w.waitForPolicy();
        click(w.top(), "registerLink");
        auto *screen = qobject_cast<RegisterScreen *>(w.top());
        QVERIFY(screen);
        // The label changes with the policy answer, so it is polled; from here on the e-mail is
        // known to be optional.
        QTRY_COMPARE(screen->field(RegisterField::email)->label(), u"邮箱（可选）"_s);
        QVERIFY(screen->field(RegisterField::invitation)->isVisible());

        QTest::keyClicks(editOf(screen, "accountField"), u"lin_wu"_s);
        commitText(editOf(screen, "displayNameField"), u"林间小屋"_s);
        QCOMPARE(editOf(screen, "displayNameField")->text(), u"林间小屋"_s);
        // The domain comes from the allowed list, so the address itself is acceptable and the
        // missing code is what gets refused.
        QTest::keyClicks(editOf(screen, "emailField"), u"lin@"_s + allowedMailDomains().first());
        QTest::keyClicks(editOf(screen, "invitationField"), u"ABC"_s);
        QTest::keyClicks(screen->field(RegisterField::password)->lineEdit(), u"Secret-pass-1"_s);
        QTest::keyClicks(screen->field(RegisterField::confirmation)->lineEdit(), u"Secret-pass-1"_s);
        click(screen, "registerButton");
        QCOMPARE(screen->field(RegisterField::emailCode)->errorText(), u"请先获取并填写邮箱验证码。"_s);
        QCOMPARE(screen->field(RegisterField::invitation)->errorText(), u"邀请码格式不正确。"_s);
        QVERIFY(screen->field(RegisterField::account)->errorText().isEmpty());
        QVERIFY(screen->field(RegisterField::displayName)->errorText().isEmpty());
        QVERIFY(w.gateway.requests("POST", "/api/auth/register").isEmpty());

        // Editing the e-mail clears the code's error too.
        QTest::keyClick(editOf(screen, "emailField"), Qt::Key_Backspace);
        QVERIFY(screen->field(RegisterField::emailCode)->errorText().isEmpty());
    }

    // The send button counts down from 60s (a fast test clock) and then offers "发送邮件" again.
    void codeButtonCountsDown()
    {
        Window w;
        w.gateway.on("POST", "/api/auth/email-code", ScriptedReply::json(200, QJsonObject{{"message", "验证码已发送至邮箱"}}));
        w.waitForPolicy();
        click(w.top(), "registerLink");
        auto *screen = qobject_cast<RegisterScreen *>(w.top());
        QVERIFY(screen);
        auto *send = screen->findChild<QPushButton *>(u"sendCodeButton"_s);
        QCOMPARE(send->text(), u"发送邮件"_s);
        // With a tick each second the button still reads 60s when it is checked right after the
        // notice; a fast clock could already have moved on.
        screen->controller().codeSender().setTickInterval(1000);
        QTest::keyClicks(editOf(screen, "emailField"), u"lin@"_s + allowedMailDomains().first());
        QTest::mouseClick(send, Qt::LeftButton);
        QTRY_COMPARE(w.notice(), u"验证码已发送至邮箱"_s);
        QCOMPARE(send->text(), u"60s"_s);
        QVERIFY(!send->isEnabled());
        // The change has to reach the countdown already running: sixty ticks of 2 ms take about
        // 0.12 s, while at one second each they would overrun the 5 s limit.
        screen->controller().codeSender().setTickInterval(2);
        QTRY_COMPARE_WITH_TIMEOUT(send->text(), u"发送邮件"_s, 5000);
        QVERIFY(send->isEnabled());
    }

    // The three screens in every skin, with every character drawable, and the reset card's two
    // buttons equally high.
    void picturesInEverySkin()
    {
        // One window goes through all skins, so this also covers changing the skin of a screen
        // that is already shown.
        Window w;
        w.waitForPolicy();
        for (const AppBrand &brand : AppBrands::all()) {
            const QString skin = brand.id();
            w.app.wear(skin);
            // Lets the pending style and layout events run before the screen is pictured.
            QApplication::processEvents();
            const auto save = [&](QWidget *screen, const QString &name) {
                QTest::qWait(120); // the background picture is drawn off the UI thread
                // The name joins screen and skin, for example login-kavrel.png, so no picture
                // overwrites another.
                QVERIFY(w.window.grab().save(QDir(screensFolder()).filePath(name + u"-"_s + skin + u".png"_s)));
                for (const TextBlock *text : screen->findChildren<TextBlock *>()) {
                    QVERIFY2(missingGlyphs(text->textFont(), text->text()).isEmpty(), qPrintable(text->text()));
                }
                for (const QAbstractButton *button : screen->findChildren<QAbstractButton *>()) {
                    QVERIFY2(missingGlyphs(button->font(), button->text()).isEmpty(), qPrintable(button->text()));
                }
                for (const QLabel *label : screen->findChildren<QLabel *>()) {
                    QVERIFY2(missingGlyphs(label->font(), label->text()).isEmpty(), qPrintable(label->text()));
                }
            };
            save(w.top(), u"login"_s);
            // The default skin's title is "Kavrel": its subtitle would only repeat it.
            QCOMPARE(w.top()->findChild<QWidget *>(u"loginSubtitle"_s)->isVisible(), skin != u"kavrel"_s);
            click(w.top(), "registerLink");
            save(w.top(), u"register"_s);
            // The whole registration card, its submit button included, fits a 860 px high window
            // without scrolling.
            const auto *registerButton = w.top()->findChild<QPushButton *>(u"registerButton"_s);
            // The button's place is turned into window coordinates, since its own are relative to
            // its parent. The bottom row of the 860 px window is 859: a button at y 800 with
            // height 44 ends at 843 and passes, one at y 820 ends at 863 and fails.
            const QRect button(registerButton->mapTo(&w.window, QPoint()), registerButton->size());
            QVERIFY2(w.window.rect().contains(button),
                     qPrintable(u"%1: button ends at %2"_s.arg(skin).arg(button.bottom())));
            // Sign-in has to be on top again, because the next link is looked up on the top page.
            w.pages->pop();
            click(w.top(), "forgotPasswordLink");
            save(w.top(), u"password-reset"_s);
            const auto *cancel = w.top()->findChild<QPushButton *>(u"cancelButton"_s);
            const auto *submit = w.top()->findChild<QPushButton *>(u"resetButton"_s);
            QVERIFY(cancel && submit);
            QCOMPARE(cancel->height(), submit->height());
            // Leaves sign-in on top for the next skin; otherwise the next login picture would show
            // the reset card.
            w.pages->pop();
        }
    }

private:
    std::unique_ptr<ScopedEnv> m_reduced;
};

// Supplies main() with the application object that widgets need. The .moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(AuthScreensTest)
#include "tst_auth_screens.moc"
