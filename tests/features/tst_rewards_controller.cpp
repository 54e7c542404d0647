// The check-in, the daily draw and level claims against the local gateway: every press sends one
// request whatever the user does with the button, what is shown afterwards is what the gateway
// recorded, and an answer that arrives after sign-out changes nothing.

#include "blocking_wait.h"
#include "gateway_client.h"
#include "gateway_sim.h"
#include "level_rewards_controller.h"
#include "profile_controller.h"
#include "providers.h"
#include "reward_readers.h"
#include "rewards_controller.h"
#include "task_helpers.h"
#include "ui_test_support.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Presses the check-in, draw and claim buttons through their controllers against a simulated
// gateway, then compares the requests it counted and the state it recorded with what the
// controllers hold. The fixture signs in and loads the statuses, and a test waits until all is
// idle before it acts, so that requests from the start-up don't mix with its own. Faults scripted
// on a route make an answer slow, failing or incomplete, and have to be in place before the press.
// After the press a test waits for the guards to be released and the requests to settle, and only
// then compares.
enum class Operation { checkIn, draw, claim };
// How the button is pressed: twice with no event loop between, repeatedly while an answer is
// pending, or once more after a failure has been handled.
enum class Presses { sameTurn, whileAnswerDelayed, afterFailure };

// The claim is named by its route pattern, with {level} left in place, and not by the path of one
// level. Faults and request counts both use this text, so the two always mean the same route.
const char *routeOf(Operation operation)
{
    switch (operation) {
    case Operation::checkIn:
        return "/api/me/check-in";
    case Operation::draw:
        return "/api/me/daily-image-draw";
    case Operation::claim:
        return "/api/me/level-rewards/{level}/claim";
    }
    return "";
}

/// The demo account signed in over the local gateway, with the profile's controllers.
struct Fixture
{
    Fixture()
    {
        // Switched on before any service is built, so that standard locations already point to the
        // test directories when they are first asked for.
        QStandardPaths::setTestModeEnabled(true);
        if (!gateway.listen())
            qFatal("no port for the local gateway");
        store = std::make_unique<SessionStore>(*prefs.store,
                                               GatewayClient::Config{gateway.origin(), prefs.dir.filePath(".cookies")});
        // The update service is pointed at the local gateway and the test's folder as well, so the
        // profile controller can be built without reaching a real server.
        AppUpdateService::Config config;
        config.origin = gateway.origin();
        config.folder = prefs.dir.filePath("app_updates");
        updates = std::make_unique<AppUpdateService>(std::move(config));
        profile = std::make_unique<ProfileController>(*store, *updates);
        levels = std::make_unique<LevelRewardsController>(*store);
        GatewayClient &client = store->gatewayClient();
        client.init();
        // The user from the login answer is published after the profile and level controllers were
        // created, so both are already there when the session gets its user.
        store->publishSignedInUser(blockingWait(client.login(u"demo"_s, u"Kavrel-demo-1"_s)).value("user"_L1).toObject());
        profile->_refreshCacheSize();
        levels->load();
    }

    // Runs before any member is destroyed, so the client and the controllers are still alive for
    // requests that are finishing. The outcome of the wait is ignored.
    ~Fixture() { (void)waitForRequestsSettled(store->gatewayClient()); }

    RewardsController &rewards() const { return profile->rewards(); }

    void press(Operation operation)
    {
        switch (operation) {
        case Operation::checkIn:
            rewards()._dailyCheckIn();
            break;
        case Operation::draw:
            // The draw returns a task, which is connected to an empty handler so that press()
            // returns at once, as it does for the other operations.
            QCoro::connect(rewards()._drawDailyImage(), profile.get(), [](const auto &) {});
            break;
        case Operation::claim:
            // Level 2 throughout; the check after the claim looks at the second entry of the list
            // for this reason.
            levels->_claim(2);
            break;
        }
    }

    // True when no operation is running and none of the three statuses is being loaded for the
    // first time or anew as far as their state shows it.
    [[nodiscard]] bool idle() const
    {
        return !rewards().checkingIn() && !rewards().drawing() && levels->claimingLevels().isEmpty() &&
               !rewards().checkInStatus().isLoading() && !rewards().drawStatus().isLoading() &&
               !levels->rewards().isLoading();
    }

    /// Nothing running and no request on its way (a status fetched again keeps the old one shown).
    [[nodiscard]] bool waitIdle()
    {
        // Gives up after 10 seconds and returns false, as it does when the requests don't settle,
        // so callers have to check the result.
        return QTest::qWaitFor([this] { return idle(); }, 10000) && waitForRequestsSettled(store->gatewayClient());
    }

    // Asks the gateway directly, past the controllers, to get its own record for comparison.
    QJsonObject gatewayAnswer(const QString &path)
    {
        return blockingWait(store->gatewayClient()._getMap(path, u"-"_s));
    }

    // Members are destroyed from the bottom up: the controllers go before the update service and
    // the store they refer to, and the gateway goes last.
    sim::GatewaySim gateway;
    TempPreferences prefs;
    std::unique_ptr<SessionStore> store;
    std::unique_ptr<AppUpdateService> updates;
    std::unique_ptr<ProfileController> profile;
    std::unique_ptr<LevelRewardsController> levels;
};

} // namespace

// Has to stand outside the unnamed namespace, at global scope, because the macro specialises a Qt
// template.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(Presses)

class RewardsControllerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void onePressOneRequest_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<Presses>("presses");
        QTest::addColumn<int>("posts");
        // Three operations with three ways of pressing give nine rows. Two requests are expected
        // only after a failure, where the second press is a new attempt.
        const QList<std::pair<const char *, Operation>> operations{
            {"check-in", Operation::checkIn}, {"draw", Operation::draw}, {"claim", Operation::claim}};
        for (const auto &[name, operation] : operations) {
            QTest::addRow("%s, twice in one turn", name) << operation << Presses::sameTurn << 1;
            QTest::addRow("%s, held while the answer takes 500 ms", name) << operation << Presses::whileAnswerDelayed << 1;
            QTest::addRow("%s, again after a failure", name) << operation << Presses::afterFailure << 2;
        }
    }

    void onePressOneRequest()
    {
        QFETCH(Operation, operation);
        QFETCH(Presses, presses);
        QFETCH(int, posts);
        Fixture f;
        QVERIFY(f.waitIdle());
        // The spy's source depends on the row. The two controllers are different types with a
        // signal of the same signature, so both are cast to QObject and the signal is named by its
        // text.
        const QObject *source = operation == Operation::claim ? static_cast<QObject *>(f.levels.get())
                                                              : static_cast<QObject *>(&f.rewards());
        QSignalSpy notices(source, SIGNAL(centerNotice(QString)));

        switch (presses) {
        case Presses::sameTurn:
            // No event is processed between the two calls, so the second meets the first still
            // under way and has to be ignored.
            f.press(operation);
            f.press(operation);
            break;
        case Presses::whileAnswerDelayed: {
            sim::RouteFault slow;
            slow.delay = 500ms;
            f.gateway.scriptFault("POST", routeOf(operation), slow);
            f.press(operation);
            // A held key repeats every ~30 ms until the answer is in.
            for (int i = 0; i < 10; ++i) {
                // Ten rounds of 30 ms take about 300 ms, which keeps the repeated presses inside
                // the 500 ms delay.
                QTest::qWait(30);
                f.press(operation);
            }
            break;
        }
        case Presses::afterFailure: {
            sim::RouteFault failing;
            // The fault hits the first press; the second one gets through, as the recorded state
            // checked below shows.
            failing.status = 503;
            f.gateway.scriptFault("POST", routeOf(operation), failing);
            f.press(operation);
            QVERIFY(f.waitIdle());
            f.press(operation); // the guard was released: this one goes out
            break;
        }
        }
        QVERIFY(f.waitIdle());
        // Failed requests count too, hence two after a failure.
        QCOMPARE(f.gateway.requestCount("POST", routeOf(operation)), posts);
        // A draw shows its result in the dialog; a failed claim says so in a centred notice too.
        const int expectedNotices = operation == Operation::draw ? 0
                                    : operation == Operation::claim && presses == Presses::afterFailure ? 2
                                                                                                          : 1;
        // For example, a claim that fails and is then repeated gives one notice for the failure
        // and one for the success. A check-in in the same situation gives just the one for its
        // success.
        QCOMPARE(notices.size(), expectedNotices);

        // What is shown is what the gateway recorded.
        switch (operation) {
        case Operation::checkIn: {
            const QJsonObject status = f.gatewayAnswer(u"/api/me/check-in"_s);
            QVERIFY(checkedInToday(status));
            QCOMPARE(*f.rewards().checkInStatus().data, status);
            const QJsonObject me = f.gatewayAnswer(u"/api/auth/me"_s);
            // A check-in also changes the points and the quota, so the session's copies of both
            // have to match what the gateway now reports for the account.
            QCOMPARE(f.store->authStateProvider.value()->value("points"_L1), me.value("points"_L1));
            QCOMPARE(f.store->energyProvider.value(), me.value("quota_summary"_L1).toObject());
            break;
        }
        case Operation::draw: {
            const QJsonObject status = f.gatewayAnswer(u"/api/me/daily-image-draw"_s);
            // Just the day's draw is compared here, not the whole status.
            QCOMPARE(f.rewards().drawStatus().data->value("today_draw"_L1), status.value("today_draw"_L1));
            QVERIFY(readDailyDrawStatus(*f.rewards().drawStatus().data).drawn);
            break;
        }
        case Operation::claim: {
            QCOMPARE(*f.levels->rewards().data, f.gatewayAnswer(u"/api/me/level-rewards"_s));
            const QList<LevelReward> rewards = readLevelRewards(*f.levels->rewards().data);
            // Index 1 is the second entry, the level 2 that press() claims. Its invitation code
            // must also have been put on the clipboard.
            QVERIFY(rewards.at(1).claimed);
            QCOMPARE(QGuiApplication::clipboard()->text(), rewards.at(1).invitationCode);
            break;
        }
        }
    }

    void answerAfterSignOutIsDropped_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::newRow("check-in") << Operation::checkIn;
        QTest::newRow("draw") << Operation::draw;
        QTest::newRow("claim") << Operation::claim;
    }

    void answerAfterSignOutIsDropped()
    {
        QFETCH(Operation, operation);
        Fixture f;
        QVERIFY(f.waitIdle());
        // Kept from before the press: neither the sign-out nor the late answer may change it.
        const QJsonObject energy = f.store->energyProvider.value();
        // Both controllers are watched in every row, so a notice from the wrong one would be
        // noticed too.
        QSignalSpy rewardNotices(&f.rewards(), &RewardsController::centerNotice);
        QSignalSpy claimNotices(f.levels.get(), &LevelRewardsController::centerNotice);
        sim::RouteFault slow;
        slow.delay = 500ms;
        f.gateway.scriptFault("POST", routeOf(operation), slow);
        // The status can be dereferenced because waitIdle() has already seen it loaded.
        const QJsonObject drawBefore = *f.rewards().drawStatus().data;

        f.press(operation);
        // Signs out in the same turn as the press, so the answer, at least 500 ms later, finds no
        // user.
        f.profile->signOutLocally();
        // The answer is dropped, but the guards still have to be released, otherwise the buttons
        // would stay blocked.
        QVERIFY(QTest::qWaitFor([&f] { return !f.rewards().checkingIn() && !f.rewards().drawing() &&
                                              f.levels->claimingLevels().isEmpty(); }, 5000));
        QVERIFY(waitForRequestsSettled(f.store->gatewayClient()));

        QVERIFY(!f.store->authStateProvider.value());
        QCOMPARE(f.store->energyProvider.value(), energy);
        QCOMPARE(*f.rewards().drawStatus().data, drawBefore);
        QCOMPARE(rewardNotices.size() + claimNotices.size(), 0);
    }

    void refreshWaitsForTheStatusesAndReportsTheirFailure()
    {
        Fixture f;
        QVERIFY(f.waitIdle());
        sim::RouteFault slowFailure;
        slowFailure.status = 503;
        slowFailure.detail = u"每日一图服务维护中。"_s;
        // Long enough for the check at 200 ms to fall between the start of the refresh and this
        // answer.
        slowFailure.delay = 400ms;
        f.gateway.scriptFault("GET", u"/api/me/daily-image-draw"_s, slowFailure);
        QSignalSpy notices(f.profile.get(), &ProfileController::bottomNotice);
        f.profile->_refreshProfile();
        QVERIFY(f.profile->refreshing());
        // The account answers at once; the refresh still runs until the slow status is in.
        QTest::qWait(200);
        QVERIFY(f.profile->refreshing());
        QTRY_VERIFY(!f.profile->refreshing());
        // One notice for the whole refresh, and it carries the gateway's own detail text.
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), u"每日一图服务维护中。"_s);
        QVERIFY(f.rewards().drawStatus().hasError()); // the card offers "重试"
    }

    void checkInWithoutUserKeepsTheRecord()
    {
        Fixture f;
        QVERIFY(f.waitIdle());
        const QJsonObject user = *f.store->authStateProvider.value();
        sim::RouteFault bare;
        bare.status = 200;
        bare.rawBody = R"({"checkin": {"today_reward": {"generate": 6, "edit": 3}}})";
        bare.rawContentType = "application/json";
        // The gateway first records the check-in and then sends this body in place of its usual
        // answer. That is why the status fetched afterwards shows the day as checked in.
        bare.afterHandling = true;
        f.gateway.scriptFault("POST", u"/api/me/check-in"_s, bare);
        QSignalSpy notices(&f.rewards(), &RewardsController::centerNotice);
        f.rewards()._dailyCheckIn();
        // The press returns before the answer is in, so the spy can still wait for the notice. Its
        // text takes +6 and +3 from the body above; the 5 points are not in that body.
        QVERIFY(notices.wait(5000));
        QCOMPARE(notices.first().first().toString(), u"签到成功，+6 生图 / +3 改图 / +5 积分"_s);
        // The card still shows the gateway's new status, fetched again.
        QVERIFY(QTest::qWaitFor([&f] { return checkedInToday(*f.rewards().checkInStatus().data); }, 5000));
        // The answer held no user object, so the one in the session must stay exactly as it was,
        // not be emptied.
        QCOMPARE(*f.store->authStateProvider.value(), user);
    }
};

QTEST_MAIN(RewardsControllerTest)
#include "tst_rewards_controller.moc"
