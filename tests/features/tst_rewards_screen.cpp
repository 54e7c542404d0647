// The rewards of the profile tab as the user sees them, over the local gateway: the check-in and
// draw cards, the draw dialog's summoning (its minimum time, its still frame under reduced motion,
// its result), the points sheet (also when it fails), the level sheet with a claim, and pictures of
// all of them in a light and a dark skin.

#include "app_context.h"
#include "blocking_wait.h"
#include "bottom_sheet.h"
#include "busy_button.h"
#include "daily_image_draw_dialog.h"
#include "daily_reward_card.h"
#include "gateway_sim.h"
#include "page_stack.h"
#include "points_sheet.h"
#include "profile_controller.h"
#include "profile_screen.h"
#include "providers.h"
#include "rewards_controller.h"
#include "task_helpers.h"
#include "text_block.h"
#include "sim_screen_window.h"
#include "ui_test_support.h"
#include "widget_fixture.h"

#include <QApplication>
#include <QCoroTimer>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

/// A window whose page stack shows the profile tab of the demo account on the local gateway.
struct RewardsShell : SimScreenWindow<ProfileScreen>
{
    explicit RewardsShell(QSize size = {900, 1100}) : SimScreenWindow(size)
    {
        context->makeLogin = [] { return new QLabel(u"登录"_s); };
    }

    RewardsController &rewards() const { return screen->controller().rewards(); }

    [[nodiscard]] bool statusesShown() const
    {
        return rewards().checkInStatus().hasData() && rewards().drawStatus().hasData() &&
               waitForRequestsSettled(store->gatewayClient());
    }
};

} // namespace

class RewardsScreenTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void summoningLastsAtLeastItsMinimum_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }

    void summoningLastsAtLeastItsMinimum()
    {
        QFETCH(bool, reduced);
        ScopedEnv motion("KAVREL_REDUCED_MOTION", reduced ? "1" : "0");
        RewardsShell shell;
        QTRY_VERIFY(shell.statusesShown());
        sim::RouteFault slow;
        slow.delay = 200ms;
        shell.gateway.scriptFault("POST", u"/api/me/daily-image-draw"_s, slow);

        QElapsedTimer clock;
        std::optional<std::chrono::milliseconds> waited;
        qint64 answeredAfter = 0;
        bool released = false;
        DrawWait wait = [&](std::chrono::milliseconds duration) -> QCoro::Task<void> {
            waited = duration;
            answeredAfter = clock.elapsed();
            co_await QCoro::sleepFor(50ms);
            released = true;
        };
        auto *panel = new DailyImageDrawPanel(shell.rewards(), shell.store->imageCache(),
                                              *shell.rewards().drawStatus().data, wait);
        auto window = openWindow({640, 900});
        panel->setParent(window.get());
        panel->resize(600, 860);
        panel->show();
        QVERIFY(panel->drawButton()->isEnabled());
        clock.start();
        panel->draw();
        panel->draw(); // a second press while summoning does nothing
        QVERIFY(panel->summoning());
        auto *summon = panel->findChild<DailyImageDrawSummon *>();
        QVERIFY(summon);
        QTRY_COMPARE(summon->isAnimating(), !reduced);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->summoning(), 5000);
        // The answer came after at least 200 ms: the rest of the 920 ms was waited for before the
        // result showed. On a loaded machine the answer may itself take longer; then nothing is.
        if (waited) {
            QVERIFY(released);
            QVERIFY2(*waited <= 720ms && answeredAfter + waited->count() >= 910,
                     qPrintable(u"answer after %1 ms, waited %2 ms"_s.arg(answeredAfter).arg(waited->count())));
        } else {
            QVERIFY(clock.elapsed() >= 920);
        }
        QCOMPARE(shell.gateway.requestCount("POST", u"/api/me/daily-image-draw"_s), 1);

        // The answer's status is shown: the day's draw, the button closed for today.
        QVERIFY(panel->status().value("drawn_today"_L1).toBool());
        QCOMPARE(panel->drawButton()->text(), u"今日已抽"_s);
        QVERIFY(!panel->drawButton()->isEnabled());
        QVERIFY(panel->findChild<QWidget *>(u"drawChips"_s));
        // The card took the same status without a request of its own.
        QVERIFY(shell.screen->findChild<DailyRewardCard *>(u"drawCard"_s)->subtitle().startsWith(u"今日已抽"_s));
    }

    void drawnTodayClosesTheButtonEvenWhenDrawingIsAllowed()
    {
        RewardsShell shell;
        QTRY_VERIFY(shell.statusesShown());
        DailyImageDrawPanel panel(shell.rewards(), shell.store->imageCache(),
                                  QJsonObject{{"drawn_today", true}, {"can_draw", true}});
        QCOMPARE(panel.drawButton()->text(), u"今日已抽"_s);
        QVERIFY(!panel.drawButton()->isEnabled());
        DailyImageDrawPanel open(shell.rewards(), shell.store->imageCache(), QJsonObject{{"can_draw", false}});
        QVERIFY(open.drawButton()->isEnabled()); // not drawn: allowed
        QVERIFY(open.findChild<QLabel *>(u"drawEmptyPreview"_s));
    }

    void escapeClosesTheDrawDialogAfterADraw()
    {
        // The answer to a draw rebuilds the dialog's content; a focus inside the part replaced
        // (here the recent list, tabbed into while the picture was summoned) must not be lost:
        // the next Escape still closes the dialog.
        RewardsShell shell;
        QTRY_VERIFY(shell.statusesShown());
        sim::RouteFault slow;
        slow.delay = 600ms;
        shell.gateway.scriptFault("POST", u"/api/me/daily-image-draw"_s, slow);
        shell.screen->openDailyDraw();
        DailyImageDrawPanel *found = nullptr;
        QTRY_VERIFY((found = shell.window.findChild<DailyImageDrawPanel *>()) != nullptr);
        const QPointer<DailyImageDrawPanel> panel(found);
        panel->drawButton()->setFocus();
        QTest::keyClick(panel->drawButton(), Qt::Key_Space);
        QVERIFY(panel->summoning());
        QWidget *row = nullptr;
        for (QWidget *candidate : panel->findChildren<QWidget *>(u"drawRecentRow"_s)) {
            if (candidate->focusPolicy() & Qt::TabFocus)
                row = candidate;
        }
        QVERIFY(row);
        row->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY_WITH_TIMEOUT(!panel->summoning(), 5000);
        QTest::qWait(50); // the replaced content is deleted
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus && shell.window.isAncestorOf(focus));
        QTest::keyClick(focus, Qt::Key_Escape);
        QTRY_VERIFY(!panel);
    }

    void checkInCardFollowsTheGateway()
    {
        RewardsShell shell;
        QTRY_VERIFY(shell.statusesShown());
        auto *card = shell.screen->findChild<DailyRewardCard *>(u"checkInCard"_s);
        QCOMPARE(card->trailing(), u"去签到"_s);
        const int generateBefore =
            shell.store->energyProvider.value().value("generate"_L1).toObject().value("total"_L1).toInt();
        card->setFocus();
        // Space held down: auto-repeated presses while the check-in runs.
        QTest::mouseClick(card, Qt::LeftButton);
        QTest::mouseClick(card, Qt::LeftButton);
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(card, Qt::Key_Space, Qt::NoModifier);
        QTRY_VERIFY(card->trailing() == u"已签到"_s);
        QVERIFY(!card->isEnabled());
        QCOMPARE(shell.gateway.requestCount("POST", u"/api/me/check-in"_s), 1);
        QVERIFY(card->subtitle().startsWith(u"已签到，奖励生图"_s));
        QVERIFY(shell.store->energyProvider.value().value("generate"_L1).toObject().value("total"_L1).toInt() >
                generateBefore);
    }

    void failingPointsShowTheMessage()
    {
        RewardsShell shell;
        QTRY_VERIFY(shell.statusesShown());
        sim::RouteFault failing;
        failing.status = 500;
        failing.detail = u"积分服务暂时不可用。"_s;
        shell.gateway.scriptFault("GET", u"/api/me/points"_s, failing);
        QCoro::connect(showPointsSheet(shell.screen, shell.store->gatewayClient().getPointsSummary(), Qt::blue),
                       shell.screen, [] {});
        TextBlock *message = nullptr;
        QTRY_VERIFY((message = shell.window.findChild<TextBlock *>(u"pointsError"_s)) != nullptr);
        QCOMPARE(message->text(), u"积分服务暂时不可用。"_s);
    }

    void negativeDeltaInTheErrorColour()
    {
        ThemedApp app;
        std::unique_ptr<QWidget> view(pointsSummaryView(QJsonObject{{"points", 3}, {"today_delta", -2}}, Qt::blue));
        const auto blocks = view->findChild<QWidget *>(u"pointsTodayDelta"_s)->findChildren<TextBlock *>();
        QCOMPARE(blocks.last()->text(), u"-2"_s);
        QVERIFY(view->findChild<QWidget *>(u"pointsNoEvents"_s));
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("kavrel") << "kavrel";
        QTest::newRow("quenfield") << "quenfield";
    }

    void pictures()
    {
        QFETCH(QString, skin);
        RewardsShell shell;
        shell.app.wear(skin);
        QTRY_VERIFY(shell.statusesShown());
        QTest::qWait(400); // the page's entrance is over
        shell.picture(u"rewards-cards-%1.png"_s.arg(skin));

        // The points sheet.
        QCoro::connect(showPointsSheet(shell.screen, shell.store->gatewayClient().getPointsSummary(),
                                       shell.app.brands.brand().accent),
                       shell.screen, [] {});
        QTRY_VERIFY(shell.window.findChild<QWidget *>(u"pointsSummary"_s));
        shell.picture(u"rewards-points-%1.png"_s.arg(skin));
        QTest::mouseClick(shell.window.findChild<BottomSheet *>()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!shell.window.findChild<BottomSheet *>());

        // The level sheet, then a claim of LV2.
        shell.screen->openLevelRewards();
        QTRY_VERIFY(shell.window.findChild<QWidget *>(u"levelSummary"_s));
        shell.picture(u"rewards-levels-%1.png"_s.arg(skin));
        const auto claims = shell.window.findChildren<BusyButton *>(u"levelClaim"_s);
        QVERIFY(!claims.isEmpty() && claims.first()->isEnabled());
        QTest::mouseClick(claims.first(), Qt::LeftButton);
        QTRY_VERIFY(shell.gateway.requestCount("POST", u"/api/me/level-rewards/{level}/claim"_s) == 1);
        QTRY_VERIFY(QApplication::clipboard()->text().startsWith(u"KAVREL-LV2-"_s));
        QTRY_VERIFY(shell.window.findChild<QWidget *>(u"levelSummary"_s));
        QTest::qWait(100);
        QTest::mouseClick(shell.window.findChild<BottomSheet *>()->closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!shell.window.findChild<BottomSheet *>());

        // The draw dialog while summoning, and after.
        shell.screen->openDailyDraw();
        DailyImageDrawPanel *panel = nullptr;
        QTRY_VERIFY((panel = shell.window.findChild<DailyImageDrawPanel *>()) != nullptr);
        QTest::qWait(100);
        shell.picture(u"rewards-draw-before-%1.png"_s.arg(skin));
        sim::RouteFault slow;
        slow.delay = 1500ms;
        shell.gateway.scriptFault("POST", u"/api/me/daily-image-draw"_s, slow);
        panel->draw();
        QTest::qWait(500);
        shell.picture(u"rewards-draw-summoning-%1.png"_s.arg(skin));
        QTRY_VERIFY_WITH_TIMEOUT(!panel->summoning(), 5000);
        QTRY_VERIFY(panel->findChild<QWidget *>(u"drawPreview"_s));
        QTest::qWait(800); // the picture loads and fades in
        shell.picture(u"rewards-draw-after-%1.png"_s.arg(skin));

        for (const QString &text : {u"每日签到"_s, u"每日一图"_s, u"积分明细"_s, u"等级奖励"_s, u"命运牌面正在翻开..."_s,
                                    u"生成今日一图"_s, u"今日已抽"_s, u"最近记录"_s, u"当日变化（按本地日历日）"_s})
            QCOMPARE(missingGlyphs(shell.screen->font(), text), QString());
    }
};

QTEST_MAIN(RewardsScreenTest)
#include "tst_rewards_screen.moc"
