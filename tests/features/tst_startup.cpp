#include "app_motion.h"
#include "brand_notifier.h"
#include "frontend_dialog.h"
#include "app_tab_stack.h"
#include "home_controller.h"
#include "home_screen.h"
#include "kavrel_app.h"
#include "login_screen.h"
#include "page_stack.h"
#include "persistent_cookie_jar.h"
#include "providers.h"
#include "scripted_gateway.h"
#include "startup_gate.h"
#include "startup_screen.h"
#include "task_helpers.h"
#include "theme_controller.h"
#include "ui_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;

Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)

namespace {

const QJsonObject kQuota{{"generate", QJsonObject{{"remaining", 3}, {"total", 5}, {"used", 2}, {"is_unlimited", false}}},
                         {"edit", QJsonObject{{"remaining", 1}, {"total", 1}, {"used", 0}, {"is_unlimited", false}}}};

/// The program's object graph, as the process entry builds it, over a scripted gateway.
struct Program
{
    explicit Program(const QString &origin)
        : motion(*prefs.store), brands(*prefs.store), themes(*qApp, brands, motion),
          store(*prefs.store, GatewayClient::Config{origin, prefs.dir.filePath(".cookies")})
    {
    }

    TempPreferences prefs;
    AppMotion motion;
    BrandNotifier brands;
    ThemeController themes;
    SessionStore store;
};

} // namespace

class StartupTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(QDir().mkpath(screensFolder())); }

    void gateShowsTheRightScreen_data()
    {
        QTest::addColumn<ScriptedReply>("me");
        QTest::addColumn<bool>("authenticated");
        QTest::newRow("valid session") << ScriptedReply::json(200, QJsonObject{{"id", "1"}, {"quota_summary", kQuota}})
                                       << true;
        QTest::newRow("401") << ScriptedReply::empty(401) << false;
        QTest::newRow("gateway down") << ScriptedReply::dropped() << false;
        QTest::newRow("no quota summary") << ScriptedReply::json(200, QJsonObject{{"id", "1"}}) << false;
    }

    // The splash is painted before the check starts; the check then leads to one screen.
    void gateShowsTheRightScreen()
    {
        QFETCH(ScriptedReply, me);
        QFETCH(bool, authenticated);
        ScopedEnv reduced("KAVREL_REDUCED_MOTION", "1");

        ScriptedGateway gateway;
        QVERIFY(gateway.listen());
        gateway.on("GET", "/api/bootstrap", ScriptedReply::json(200, QJsonObject{}));
        gateway.on("GET", "/api/auth/me", me);
        Program program(gateway.origin());

        KavrelApp window(program.store, program.brands, program.themes, program.motion);
        auto *gate = qobject_cast<_StartupGate *>(window.pages().top());
        QVERIFY(gate);
        QSignalSpy decided(gate, &_StartupGate::decided);
        QVERIFY(gateway.requests().isEmpty()); // nothing before the first paint
        window.show();
        QVERIFY(decided.wait(5000));
        QCOMPARE(decided.first().first().toBool(), authenticated);

        if (authenticated)
            QVERIFY(gate->screen()->findChild<HomeScreen *>());
        else
            QVERIFY(gate->screen()->findChild<LoginScreen *>());
        QCOMPARE(program.store.authStateProvider.value().has_value(), authenticated);
        QCOMPARE(window.windowTitle(), program.brands.brand().appName);
        QVERIFY(test::waitForRequestsSettled(program.store.gatewayClient())); // the sign-in screen's policy
    }

    // After a restored session the home shell sits inside the start-up gate, which stays the page:
    // Alt+digit still switches tabs, and still waits while a dialog or a pushed page covers it.
    void shortcutsAfterARestoredSession()
    {
        ScopedEnv reduced("KAVREL_REDUCED_MOTION", "1");
        ScriptedGateway gateway;
        QVERIFY(gateway.listen());
        gateway.on("GET", "/api/bootstrap", ScriptedReply::json(200, QJsonObject{}));
        gateway.on("GET", "/api/auth/me", ScriptedReply::json(200, QJsonObject{{"id", "1"}, {"quota_summary", kQuota}}));
        gateway.on("GET", "/api/meta/image-capabilities", ScriptedReply::json(200, QJsonObject{}));
        Program program(gateway.origin());
        KavrelApp window(program.store, program.brands, program.themes, program.motion);
        auto *gate = qobject_cast<_StartupGate *>(window.pages().top());
        QVERIFY(gate);
        QSignalSpy decided(gate, &_StartupGate::decided);
        window.show();
        QVERIFY(decided.wait(5000));
        auto *home = gate->screen()->findChild<HomeScreen *>();
        QVERIFY(home);
        QCOMPARE(window.pages().top(), gate); // the gate stays the page
        const auto alt = [&](int number) {
            QApplication::setActiveWindow(&window);
            QTest::keyClick(&window, Qt::Key(Qt::Key_0 + number), Qt::AltModifier);
        };
        QApplication::setActiveWindow(&window);
        QTRY_VERIFY(home->hasFocus()); // the shortcuts work at once
        alt(2);
        QCOMPARE(home->controller().selected(), 1);
        alt(5);
        QCOMPARE(home->controller().selected(), 4);

        auto *route = new FrontendDialogRoute(&window, true);
        route->open(new QLabel(QStringLiteral("对话框")));
        QVERIFY(!isOnTopmostPage(home));
        alt(3);
        QCOMPARE(home->controller().selected(), 4);
        route->done(FrontendDialogRoute::dismissed);
        QTRY_VERIFY(window.findChildren<FrontendDialogRoute *>().isEmpty());
        QVERIFY(isOnTopmostPage(home));
        alt(3);
        QCOMPARE(home->controller().selected(), 2);

        window.pages().push(new QLabel(QStringLiteral("上层页面")));
        QVERIFY(!isOnTopmostPage(home));
        QVERIFY(!isOnTopmostPage(home->tabs().tab(2))); // any widget of the covered page
        QVERIFY(window.pages().pop());
        QVERIFY(isOnTopmostPage(home->tabs().tab(2)));
        QVERIFY(test::waitForRequestsSettled(program.store.gatewayClient()));
    }

    // The window opens fitted to the screen, centred, and where it was closed the next time.
    void windowFitsTheScreenAndComesBack()
    {
        Program program(QStringLiteral("http://127.0.0.1:9"));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QRect closedAt;
        {
            KavrelApp window(program.store, program.brands, program.themes, program.motion);
            QVERIFY(window.width() <= screen.width() && window.height() <= screen.height());
            QVERIFY(window.width() >= KavrelApp::minimumWindowSize.width());
            QVERIFY(window.height() >= KavrelApp::minimumWindowSize.height());
            QVERIFY(qAbs(window.geometry().center().x() - screen.center().x()) <= 1);
            window.show();
            window.setGeometry(40, 50, 700, 500);
            closedAt = window.geometry();
            window.close();
        }
        {
            KavrelApp again(program.store, program.brands, program.themes, program.motion);
            QCOMPARE(again.geometry(), closedAt);
            // Closed on a screen that is gone by the next start.
            again.show();
            again.move(screen.right() + 3000, screen.bottom() + 2000);
            again.close();
        }
        KavrelApp back(program.store, program.brands, program.themes, program.motion);
        QVERIFY2(screen.contains(back.geometry().center()), qPrintable(QStringLiteral("%1,%2").arg(back.x()).arg(back.y())));
    }

    // The splash in every skin, as a picture to look at, with every character drawable.
    void splashInEverySkin()
    {
        ScopedEnv reduced("KAVREL_REDUCED_MOTION", "1");
        Program program(QStringLiteral("http://127.0.0.1:9"));
        for (const AppBrand &brand : AppBrands::all()) {
            program.brands.setBrand(brand.id());
            StartupScreen splash(program.themes, program.motion);
            splash.resize(900, 640);
            QSignalSpy complete(&splash, &StartupScreen::textShown);
            splash.show();
            QVERIFY(complete.wait(5000));
            QTest::qWait(50); // the background picture is drawn off the UI thread
            QVERIFY(splash.grab().save(QDir(screensFolder()).filePath("splash-" + brand.id() + ".png")));

            QCOMPARE(splash.glow(), 0.5); // reduced motion: a still glow
            QVERIFY(!splash.isAnimating());
            for (const QLabel *label : splash.findChildren<QLabel *>()) {
                QVERIFY2(missingGlyphs(label->font(), label->text()).isEmpty(),
                         qPrintable(brand.id() + ": " + label->text()));
            }
        }
    }

    // The first frame has everything but the text, which the next one adds in the space kept for
    // it: nothing else moves, and the text is drawn whole.
    void splashTextComesInPlace()
    {
        ScopedEnv reduced("KAVREL_REDUCED_MOTION", "1");
        Program program(QStringLiteral("http://127.0.0.1:9"));
        StartupScreen splash(program.themes, program.motion);
        splash.resize(900, 640);
        const QList<QLabel *> labels = splash.findChildren<QLabel *>();
        QCOMPARE(labels.size(), 3);
        QList<QWidget *> others; // the icon, the bar and the lines the text goes into: all of fixed height
        for (QWidget *widget : splash.findChildren<QWidget *>()) {
            if (!qobject_cast<QLabel *>(widget) && widget->minimumHeight() == widget->maximumHeight())
                others << widget;
        }
        QVERIFY(others.size() >= 5);
        const auto positions = [&] {
            QList<QRect> rects;
            for (QWidget *widget : std::as_const(others))
                rects << QRect(widget->mapTo(&splash, QPoint()), widget->size());
            return rects;
        };

        QList<QRect> firstFrame;
        bool textInFirstFrame = true;
        connect(&splash, &StartupScreen::firstPainted, this, [&] {
            firstFrame = positions();
            textInFirstFrame = std::any_of(labels.cbegin(), labels.cend(), [](QLabel *l) { return l->isVisible(); });
        });
        QSignalSpy complete(&splash, &StartupScreen::textShown);
        splash.show();
        QVERIFY(complete.wait(5000));
        QVERIFY(!firstFrame.isEmpty());
        QVERIFY(!textInFirstFrame);
        QCOMPARE(positions(), firstFrame);
        for (QLabel *label : labels) {
            QVERIFY(label->isVisible());
            // Every letter inside the line.
            QVERIFY2(label->height() >= label->fontMetrics().tightBoundingRect(label->text()).height(),
                     qPrintable(label->text()));
        }
    }

    // Screen readers hear the name, the tagline and the progress group as one label; the icon,
    // the bar and the group's own words stay silent.
    void splashReadsAsItsNamesAndOneProgressLabel()
    {
        Program program(QStringLiteral("http://127.0.0.1:9"));
        StartupScreen splash(program.themes, program.motion);
        QSignalSpy complete(&splash, &StartupScreen::textShown);
        splash.show();
        QVERIFY(complete.wait(5000));

        const auto read = [](QObject *object) { return QAccessible::queryAccessibleInterface(object); };
        QWidget *progress = splash.findChild<QWidget *>(QStringLiteral("startupProgress"));
        QVERIFY(progress);
        QCOMPARE(read(progress)->text(QAccessible::Name), QStringLiteral("正在准备应用，请稍候"));
        QVERIFY(read(splash.findChild<QLabel *>(QStringLiteral("startupPreparing")))->state().invisible);
        QCOMPARE(read(splash.findChild<QLabel *>(QStringLiteral("startupTagline")))->text(QAccessible::Name),
                 QStringLiteral("让想象成为画面"));
        int silentParts = 0; // on screen, yet silent: the icon and the bar
        for (QWidget *widget : splash.findChildren<QWidget *>()) {
            if (widget->isVisible() && !qobject_cast<QLabel *>(widget) && read(widget)->state().invisible)
                ++silentParts;
        }
        QCOMPARE(silentParts, 2);
    }

    void splashAnimatesUnlessMotionIsReduced()
    {
        ScopedEnv motion("KAVREL_REDUCED_MOTION", "0");
        Program program(QStringLiteral("http://127.0.0.1:9"));
        StartupScreen splash(program.themes, program.motion);
        splash.show();
        QVERIFY(splash.isAnimating());
        QTest::qWait(300);
        QVERIFY(splash.glow() != 0.5);
    }
};

QTEST_MAIN(StartupTest)
#include "tst_startup.moc"
