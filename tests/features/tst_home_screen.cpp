// The home shell with its real tabs, rail and bottom bar: selection rules, shortcuts, the layouts
// by width, and its pictures.

#include "app_context.h"
#include "app_tab_stack.h"
#include "blocking_wait.h"
#include "brand_notifier.h"
#include "desktop_notifier.h"
#include "frontend_dialog.h"
#include "home_controller.h"
#include "home_screen.h"
#include "navigation.h"
#include "page_stack.h"
#include "providers.h"
#include "stable_form_dialog.h"
#include "task_end_notification.h"
#include "scripted_gateway.h"
#include "ui_test_support.h"
#include "widget_environment.h"
#include "task_helpers.h"
#include "widget_fixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

/// A window with a page stack whose page is the home shell.
struct Shell
{
    explicit Shell(QSize size = {1000, 700})
    {
        if (!gateway.listen())
            qFatal("no port for the scripted gateway");
        gateway.on("GET", "/api/meta/image-capabilities", ScriptedReply::json(200, QJsonObject{}));
        store = std::make_unique<SessionStore>(*app.preferences.store,
                                               GatewayClient::Config{gateway.origin(), cookies.path()});
        store->gatewayClient().init();
        context = std::make_unique<AppContext>(AppContext{*store, app.brands, app.theme, app.motion, {}, {}});
        context->makeHome = [this] { return new HomeScreen(*context); };
        pages = new PageStack(app.motion, &window);
        window.resize(size);
        pages->resize(size);
        home = static_cast<HomeScreen *>(context->makeHome());
        pages->push(home);
        window.show();
        activate(&window);
    }

    ~Shell()
    {
        // The tabs go first; the requests they started (the history list's first page) end while
        // the client is alive, so that no coroutine is left waiting on a reply that never finishes.
        delete pages;
        if (!waitForRequestsSettled(store->gatewayClient()))
            qWarning("requests still in flight at the end of the test");
    }
    Q_DISABLE_COPY_MOVE(Shell)

    void resize(int width)
    {
        window.resize(width, window.height());
        pages->resize(window.size());
        QApplication::processEvents();
    }

    /// Alt + `number`, in the active window (the offscreen platform may have taken the activation
    /// away while events were processed).
    void altKey(int number)
    {
        if (QApplication::activeWindow() != &window)
            activate(&window);
        QTest::keyClick(&window, Qt::Key(Qt::Key_0 + number), Qt::AltModifier);
    }

    /// Reads the capabilities (a no-op while they are held) and tells whether that fetched them
    /// `expected` times in all.
    bool fetchesAfterRead(int expected)
    {
        store->readImageCapabilities();
        const auto count = [this] { return int(gateway.requests("GET", "/api/meta/image-capabilities").size()); };
        QTest::qWait(100);
        for (int waited = 0; count() < expected && waited < 3000; waited += 20)
            QTest::qWait(20);
        return count() == expected;
    }

    ThemedApp app;
    ScriptedGateway gateway;
    QTemporaryDir cookies;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<AppContext> context;
    QWidget window;
    PageStack *pages = nullptr;
    HomeScreen *home = nullptr;
};

/// A desktop that records its messages, with or without a tray, the application active or not.
class RecordingNotifier final : public DesktopNotifier
{
public:
    bool tray = true;
    bool active = false;
    QStringList titles;
    QStringList texts;
    int withdrawn = 0;

    [[nodiscard]] bool canNotify() const override { return tray; }
    [[nodiscard]] bool applicationActive() const override { return active; }
    void notify(const QString &title, const QString &text) override
    {
        titles << title;
        texts << text;
    }
    void withdraw() override { ++withdrawn; }
};

/// Puts a recording notifier into the shell's task-end notification.
RecordingNotifier *recordDesktop(HomeScreen &home)
{
    auto notifier = std::make_unique<RecordingNotifier>();
    RecordingNotifier *recorder = notifier.get();
    home.taskEndNotification().setNotifier(std::move(notifier));
    return recorder;
}

} // namespace

class HomeScreenTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        m_reduced = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        QVERIFY(QDir().mkpath(screensFolder()));
    }

    void startsOnTheGalleryWithOnlyItBuilt()
    {
        Shell shell;
        QCOMPARE(shell.home->controller().selected(), 0);
        QVERIFY(shell.home->tabs().isBuilt(0));
        for (int i = 1; i < HomeController::tabCount; ++i)
            QVERIFY(!shell.home->tabs().isBuilt(i));
        QTRY_VERIFY(shell.home->hasFocus()); // the shortcuts work at once
    }

    // The first visit builds the history tab once and counts one refresh; reselecting counts none;
    // every return counts one more on the same screen.
    void historyTabVisits()
    {
        Shell shell;
        HomeController &c = shell.home->controller();
        QCOMPARE(c.historyRefresh.value(), 0);
        shell.altKey(4);
        QCOMPARE(c.selected(), 3);
        QVERIFY(shell.home->tabs().isBuilt(3));
        QWidget *history = shell.home->tabs().tab(3);
        QCOMPARE(c.historyRefresh.value(), 1);
        QTest::mouseClick(shell.home->rail().button(3), Qt::LeftButton);
        QCOMPARE(c.historyRefresh.value(), 1);
        QCOMPARE(c.galleryRefresh.value(), 0);
        QTest::mouseClick(shell.home->rail().button(0), Qt::LeftButton);
        QCOMPARE(c.galleryRefresh.value(), 1);
        shell.altKey(4);
        QCOMPARE(c.historyRefresh.value(), 2);
        QCOMPARE(shell.home->tabs().tab(3), history);
        QCOMPARE(c.visited(), (std::set<int>{0, 3}));
    }

    void shortcutsWaitForTheDialog()
    {
        Shell shell;
        auto *route = new FrontendDialogRoute(&shell.window, true);
        route->open(new QLabel(u"对话框"_s));
        QApplication::processEvents();
        shell.altKey(3);
        QCOMPARE(shell.home->controller().selected(), 0);
        QSignalSpy finished(route, &FrontendDialogRoute::finished);
        route->done(FrontendDialogRoute::dismissed);
        QVERIFY(finished.count() == 1 || finished.wait(2000));
        QTRY_VERIFY(shell.window.findChildren<FrontendDialogRoute *>().isEmpty());
        shell.home->setFocus();
        shell.altKey(3);
        QCOMPARE(shell.home->controller().selected(), 2);

        // Nor while a page covers the shell.
        shell.pages->push(new QLabel(u"上层页面"_s));
        shell.altKey(5);
        QCOMPARE(shell.home->controller().selected(), 2);
    }

    // Across 840 the rail and the bottom bar trade places; across 1200 the rail extends. The
    // selected tab and the built tabs stay.
    void layoutsByWidth()
    {
        Shell shell;
        shell.altKey(2);
        QWidget *creation = shell.home->tabs().tab(1);
        struct Case
        {
            int width;
            bool rail;
            bool extended;
        };
        for (const Case c : {Case{800, false, false}, Case{1000, true, false}, Case{1400, true, true},
                             Case{839, false, false}, Case{840, true, false}, Case{1200, true, true}}) {
            shell.resize(c.width);
            QCOMPARE(shell.home->rail().isVisible(), c.rail);
            QCOMPARE(shell.home->bottomBar().isVisible(), !c.rail);
            QCOMPARE(shell.home->rail().isExtended(), c.extended);
                QCOMPARE(shell.home->tabs().tab(1), creation);
        }
        QVERIFY(shell.home->bottomBar().button(1)->isChecked());
        QVERIFY(shell.home->rail().button(1)->isChecked());
    }

    // Entering a creation tab reads the capabilities afresh; other tabs do not.
    void creationTabsReadCapabilitiesAfresh()
    {
        Shell shell;
        QVERIFY(shell.fetchesAfterRead(1));
        shell.altKey(4);
        QVERIFY(shell.fetchesAfterRead(1));
        shell.altKey(2);
        QVERIFY(shell.fetchesAfterRead(2));
        shell.altKey(3);
        QVERIFY(shell.fetchesAfterRead(3));
    }

    // A return to the foreground always refreshes the capabilities, and resumes pending requests
    // only while no task runs.
    void foregroundReturn_data()
    {
        QTest::addColumn<bool>("taskRunning");
        QTest::newRow("idle") << false;
        QTest::newRow("task running") << true;
    }

    void foregroundReturn()
    {
        QFETCH(bool, taskRunning);
        Shell shell;
        QVERIFY(shell.fetchesAfterRead(1));
        int resumptions = 0;
        shell.store->imageRequestResumeProvider().state.observe(&shell.window, [&](const auto &, const auto &current) {
            if (current.isLoading())
                ++resumptions;
        });
        QTest::qWait(20); // the resumption queued at creation
        resumptions = 0;
        if (taskRunning)
            shell.store->activeImageTaskProvider.set(ImageTaskKind::Generate);
        shell.home->controller().applicationResumed();
        QCOMPARE(resumptions, taskRunning ? 0 : 1);
        QVERIFY(shell.fetchesAfterRead(2));
    }

    // The user's pick of a mode survives a new user record unless the gateway's modes changed.
    void userRecordAndChosenMode_data()
    {
        QTest::addColumn<QJsonObject>("next");
        QTest::addColumn<bool>("kept");
        const QJsonObject base{{"id", "1"}, {"image_mode", "vip"}, {"effective_image_mode", "vip"}};
        QJsonObject points = base;
        points.insert("points", 42);
        QJsonObject mode = base;
        mode.insert("image_mode", "general");
        QJsonObject effective = base;
        effective.insert("effective_image_mode", "general");
        QTest::newRow("new points balance") << points << true;
        QTest::newRow("image_mode changed") << mode << false;
        QTest::newRow("effective_image_mode changed") << effective << false;
    }

    void userRecordAndChosenMode()
    {
        QFETCH(QJsonObject, next);
        QFETCH(bool, kept);
        Shell shell;
        shell.store->authStateProvider.set(QJsonObject{{"id", "1"}, {"image_mode", "vip"}, {"effective_image_mode", "vip"}});
        shell.store->selectedImageModeProvider.set(ImageMode::General);
        shell.store->selectedImageModeBaseProvider.set(ImageMode::Vip);
        QVERIFY(shell.fetchesAfterRead(1));
        const int fetches = 1;
        next.insert("history_retention_quota_summary",
                    QJsonObject{{"generate", QJsonObject{{"total", 77}}}, {"edit", QJsonObject{{"total", 9}}}});
        shell.store->authStateProvider.set(next);
        QCOMPARE(shell.store->selectedImageModeProvider.value().has_value(), kept);
        QVERIFY(shell.fetchesAfterRead(kept ? fetches : fetches + 1));
        QCOMPARE(shell.store->historyRetentionProvider.value(), historyRetentionSummaryFromUser(next));
    }

    // The first Tab lands on the selected destination, which shows the focus ring (not the hover
    // tint); the keyboard hint at the rail's foot is a Tab stop too.
    void tabReachesTheRailWithAVisibleRing()
    {
        for (const QString &skin : {u"kavrel"_s, u"pellow"_s}) {
            Shell shell;
            shell.app.wear(skin);
            QTRY_VERIFY(shell.home->hasFocus());
            QTest::keyClick(shell.home, Qt::Key_Tab);
            NavDestinationButton *first = shell.home->rail().button(0);
            QCOMPARE(QApplication::focusWidget(), first);
            const QImage picture = first->grab().toImage();
            QVERIFY(closeColors(picture.pixelColor(first->width() / 2, 1), activeTheme().scheme().focusRing, 40));
            QTest::qWait(120);
            QVERIFY(shell.window.grab().save(QDir(screensFolder()).filePath(u"focus-rail-%1.png"_s.arg(skin))));
            QWidget *hint = shell.home->rail().findChild<QWidget *>(u"railKeyboardHint"_s);
            for (int tabs = 0; tabs < 8 && QApplication::focusWidget() != hint; ++tabs)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), hint);
            QCOMPARE(hint->accessibleDescription(), NavigationRail::keyboardHint());
        }
    }

    // A dialog over the shell in a dark skin: the panel stands out from the dimmed page.
    void pictureOfADialogInADarkSkin()
    {
        Shell shell;
        shell.app.wear(u"quenfield"_s);
        auto *route = new FrontendDialogRoute(&shell.window, true);
        route->open(new StableFormDialog(u"重命名"_s, new QLineEdit, {new QPushButton(u"保存"_s)}));
        QTest::qWait(120);
        QVERIFY(shell.window.grab().save(QDir(screensFolder()).filePath(u"dialog-over-home-quenfield.png"_s)));
        route->done(FrontendDialogRoute::dismissed);
    }

    // A task's end while the application is in the background reaches the desktop, in the skin's
    // words, with what the task brought back; clicking the message shows that kind's tab.
    void tasksEndingInTheBackgroundReachTheDesktop_data()
    {
        QTest::addColumn<bool>("edit");
        QTest::addColumn<int>("received");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("text"); // {verb}, {failed}: the kind's words; empty: no message
        QTest::newRow("all") << false << 3 << 3 << false << true << u"{verb}完成：已返回 3 张图片。"_s;
        QTest::newRow("some") << true << 1 << 3 << false << true << u"{verb}结束：已返回 1 张，另有 2 张未完成。"_s;
        QTest::newRow("none") << false << 0 << 2 << false << true << u"{failed}：没有返回图片，请回到应用查看原因。"_s;
        QTest::newRow("edit, none") << true << 0 << 1 << false << true << u"{failed}：没有返回图片，请回到应用查看原因。"_s;
        QTest::newRow("while active") << false << 1 << 1 << true << true << QString();
        QTest::newRow("no tray") << true << 1 << 1 << false << false << QString();
    }

    void tasksEndingInTheBackgroundReachTheDesktop()
    {
        QFETCH(bool, edit);
        QFETCH(int, received);
        QFETCH(int, asked);
        QFETCH(bool, active);
        QFETCH(bool, tray);
        QFETCH(QString, text);
        Shell shell;
        RecordingNotifier *desktop = recordDesktop(*shell.home);
        desktop->active = active;
        desktop->tray = tray;
        const AppBrand &brand = shell.app.brands.brand();
        text.replace(u"{verb}"_s, edit ? brand.recallVerb : brand.materializeVerb);
        text.replace(u"{failed}"_s, edit ? brand.recallFailedTitle : brand.materializeFailedTitle);

        shell.store->reportImageTaskEnded({edit ? ImageTaskKind::Edit : ImageTaskKind::Generate, received, asked});
        if (text.isEmpty()) {
            QVERIFY(desktop->texts.isEmpty());
            return;
        }
        QCOMPARE(desktop->texts, QStringList{text});
        QCOMPARE(desktop->titles, QStringList{brand.appName});
        QCOMPARE(shell.home->controller().selected(), HomeController::galleryTab);
        Q_EMIT desktop->messageClicked();
        QCOMPARE(shell.home->controller().selected(),
                 edit ? HomeController::recallTab : HomeController::materializeTab);
        // Back in the application, the message's traces go.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(desktop->withdrawn, 1);
    }

    // A request left open by an earlier run and resumed here is reported with the images it
    // brought back; offscreen the real desktop has no tray, so it shows nothing.
    void aResumedRequestReachesTheDesktop()
    {
        QVERIFY(!TrayNotifier().canNotify());
        Shell shell;
        RecordingNotifier *desktop = recordDesktop(*shell.home);
        const QJsonObject user{{"id", "7"}, {"quota_summary", QJsonObject{}}};
        shell.gateway.on("GET", "/api/auth/me", ScriptedReply::json(200, user));
        blockingWait(shell.store->gatewayClient().checkAuth());
        shell.store->publishSignedInUser(user);
        const QJsonObject record{{"request_id", "kavrel_abc"}, {"action", "edit"}, {"prompt", "p"}, {"count", 2}};
        QVERIFY(shell.store->sharedPrefs().setValue(shell.store->gatewayClient()._imageRequestStorageKey(),
                                                    QString::fromUtf8(QJsonDocument(record).toJson())));
        shell.gateway.on("GET", "/api/images/requests/*",
                         ScriptedReply::json(200, QJsonObject{{"status", "completed"},
                                                              {"response_status", 200},
                                                              {"response", QJsonObject{{"data", QJsonArray{QJsonObject{
                                                                                                {"url", "/files/r.png"}}}}}}}));
        ImageRequestResumeJob &job = shell.store->imageRequestResumeProvider();
        job.invalidate();
        job.read();
        QTRY_COMPARE(desktop->texts.size(), 1);
        QCOMPARE(desktop->texts.constFirst(),
                 shell.app.brands.brand().recallVerb + u"结束：已返回 1 张，另有 1 张未完成。"_s);
        QTRY_VERIFY(job.state.value().hasData());
    }

    // The hint lists only keys that act now: tab switching.
    void keyboardHintListsTheShortcuts()
    {
        QCOMPARE(NavigationRail::keyboardHint(), u"Alt + 1…5 切换页面"_s);
    }

    void picturesAtThreeWidths()
    {
        for (const QString &skin : {u"kavrel"_s, u"morlan"_s}) {
            Shell shell;
            shell.app.wear(skin);
            for (const int width : {800, 1000, 1400}) {
                shell.resize(width);
                QTest::qWait(120); // the background picture is drawn off the UI thread
                const QString name = u"home-%1-%2.png"_s.arg(skin).arg(width);
                QVERIFY(shell.window.grab().save(QDir(screensFolder()).filePath(name)));
                for (int i = 0; i < HomeController::tabCount; ++i) {
                    const QString label = shell.home->rail().button(i)->text();
                    QVERIFY2(missingGlyphs(activeTheme().font(), label).isEmpty(), qPrintable(label));
                }
            }
        }
    }

private:
    std::unique_ptr<ScopedEnv> m_reduced;
};

QTEST_MAIN(HomeScreenTest)
#include "tst_home_screen.moc"
