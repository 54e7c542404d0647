// A pending image request left by an earlier run is resumed by the home shell right after sign-in,
// against the local gateway in-process, and its image lands in the text-to-image results.

#include "app_motion.h"
#include "blocking_wait.h"
#include "brand_notifier.h"
#include "frontend_text_field.h"
#include "gateway_sim.h"
#include "home_screen.h"
#include "image_faults.h"
#include "image_tasks.h"
#include "kavrel_app.h"
#include "login_screen.h"
#include "page_stack.h"
#include "providers.h"
#include "startup_gate.h"
#include "theme_controller.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// Plays two program runs in one process, joined by one simulated gateway, one temporary folder and
// the request id kept between them. The first run uses just a session store: it signs in, starts a
// generation, waits for the gateway to accept it and clears the local session before the image is
// due. The second builds the whole window on the same files, signs in by typing and clicking, and
// waits for the results to fill. The closing checks show that the image came from the first run's
// request and that no record of it is left.
class HomeResumeE2eTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pendingRequestIsResumedAfterSignIn()
    {
        ScopedEnv reduced("KAVREL_REDUCED_MOTION", "1");
        sim::GatewaySim gateway;
        QVERIFY(gateway.listen() != 0);
        QTemporaryDir folder;
        const QString preferencesFile = folder.filePath(u"preferences.json"_s);
        const GatewayClient::Config config{gateway.origin(), folder.filePath(u".cookies"_s)};

        // The earlier run: a request the gateway accepted, then the session ends while the image is
        // still being made. Its record stays on disk.
        QString requestId;
        {
            // These locals end with the block, so the first run's store and preferences are
            // destroyed before the second run opens the same file.
            PreferencesStore preferences(preferencesFile);
            SessionStore store(preferences, config);
            GatewayClient &client = store.gatewayClient();
            client.init();
            store.publishSignedInUser(blockingWait(client.login(u"demo"_s, u"Kavrel-demo-1"_s)).value("user"_L1).toObject());
            // The delay keeps the image unfinished while the session is cleared below. With no
            // delay the request could complete first and leave nothing to resume.
            gateway.imageFaults().workTime = 1500ms;
            // Created before the request starts, so an early acceptance can't be missed.
            QSignalSpy accepted(&gateway, &sim::GatewaySim::imageRequestAccepted);
            auto task = store.generateImagesProvider().materialize(u"灯塔与星空"_s, 1,
                                                                  {u"256x256"_s, u"high"_s, u"auto"_s, u"png"_s, ImageMode::Vip});
            QVERIFY(accepted.wait(5000));
            requestId = accepted.first().first().toString();
            QVERIFY(!requestId.isEmpty());
            client.clearLocalSession();
            // Runs the task to its end while the store that started it still exists; the outcome
            // itself doesn't matter here.
            blockingWait(std::move(task));
            QVERIFY(blockingWait(client.pendingImageRequest()) == std::nullopt); // no session user now
        }
        gateway.imageFaults().workTime = 0ms;

        // This run: the program starts, signs in through the sign-in screen, and the shell resumes.
        PreferencesStore preferences(preferencesFile);
        AppMotion motion(preferences);
        BrandNotifier brands(preferences);
        ThemeController themes(*qApp, brands, motion);
        SessionStore store(preferences, config);
        KavrelApp window(store, brands, themes, motion);
        auto *gate = qobject_cast<_StartupGate *>(window.pages().top());
        QSignalSpy decided(gate, &_StartupGate::decided);
        window.show();
        QVERIFY(decided.wait(10000));
        // With the session cleared, the gate must have chosen the sign-in screen; null here means
        // that it chose another.
        auto *login = gate->screen()->findChild<LoginScreen *>();
        QVERIFY(login);
        login->findChild<FrontendTextField *>(u"identifierField"_s)->lineEdit()->setText(u"demo"_s);
        login->findChild<FrontendTextField *>(u"passwordField"_s)->lineEdit()->setText(u"Kavrel-demo-1"_s);
        QTest::mouseClick(login->findChild<QPushButton *>(u"signInButton"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<HomeScreen *>(window.pages().top()), 10000);

        Observable<ImageResults> &results = store.generateImagesProvider().state;
        // hasData() comes first because the list behind the pointer is read only once there is
        // data.
        QTRY_VERIFY_WITH_TIMEOUT(results.value().hasData() && !results.value().data->isEmpty(), 15000);
        const QJsonObject item = results.value().data->first();
        QVERIFY(!item.value("url"_L1).toString().isEmpty());
        // One run for the first run's id means that the resumption picked up the accepted request
        // and did not generate the image again.
        QCOMPARE(gateway.imageRunCount(requestId), 1);
        // The active task may be cleared a little after the results arrive, hence the wait. A user
        // is signed in by now, so an empty answer on the next line means that the record is gone,
        // unlike the same check above.
        QTRY_VERIFY(!store.activeImageTaskProvider.value().has_value());
        QCOMPARE(blockingWait(store.gatewayClient().pendingImageRequest()), std::nullopt);
    }
};

QTEST_MAIN(HomeResumeE2eTest)
#include "tst_home_resume_e2e.moc"
