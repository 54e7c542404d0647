// The display pieces both creation screens share: the settings panel, the quota card with its price
// line, and the task status card.

#include "compact_dropdown_field.h"
#include "expandable_section.h"
#include "image_quota_price_line.h"
#include "image_quota_status_card.h"
#include "image_settings_panel.h"
#include "image_task_status_card.h"
#include "providers.h"
#include "segmented_switch.h"
#include "widget_fixture.h"

#include <QJsonObject>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

/// Counts layout requests and paints of the widgets it watches.
class EventCounter final : public QObject
{
public:
    int layoutRequests = 0;
    int paints = 0;

protected:
    // A filter sees events sent to the widget it is installed on, not those of that widget's
    // children, so each counter speaks for one widget alone.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::LayoutRequest)
            ++layoutRequests;
        else if (event->type() == QEvent::Paint)
            ++paints;
        // Returning false passes the event on; true would swallow it, and the watched widget would
        // neither lay out nor paint.
        return false;
    }
};

// Member order matters: `store` is built from `prefs`, so `prefs` must be declared first. It is
// then also destroyed last, after the store that uses its folder.
struct StoreFixture
{
    TempPreferences prefs;
    SessionStore store{*prefs.store, GatewayClient::Config{u"http://127.0.0.1:9"_s, prefs.dir.filePath(".cookies")}};
};

// Allows both modes with General as the current one, so that picking Vip is a real change.
ImageCapabilities switchable()
{
    ImageCapabilities capabilities = ImageCapabilities::builtIn();
    capabilities.imageModes.allowed = {ImageMode::Vip, ImageMode::General};
    capabilities.imageModes.current = ImageMode::General;
    return capabilities;
}

} // namespace

class CreationPiecesTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the first test function; all of them share the one app.
    void initTestCase() { m_app = std::make_unique<ThemedApp>(); }

    void priceLineReadsTheDefaultFigures()
    {
        QCOMPARE(ImageQuotaPriceLine::text(ImageModeCapabilities()), u"VIP:1额度/张（0.5倍）  一般:1额度/张"_s);
        ImageModeCapabilities priced;
        priced.vipQuotaMultiplier = 2;
        priced.generalQuotaPerImage = 3;
        // The VIP figure grows with its multiplier: from 0.5 to 2 is four times, so 1 becomes 4.
        // The general price of 3 does not enter into it, or the line would read 6.
        QCOMPARE(ImageQuotaPriceLine::text(priced), u"VIP:4额度/张（2倍）  一般:3额度/张"_s);
    }

    void quotaCardFollowsTheSummariesAndRecordsThePick()
    {
        StoreFixture f;
        auto window = openWindow({420, 400});
        auto *layout = new QVBoxLayout(window.get());
        auto *card = new ImageQuotaStatusCard(f.store, ImageTaskKind::Edit);
        layout->addWidget(card);
        layout->addStretch();
        QApplication::processEvents();
        // The default skin's words; retention summary entries that are not objects read 0/0.
        f.store.energyProvider.set(QJsonObject{{"edit", QJsonObject{{"remaining", "4"}, {"total", 10}}}});
        f.store.historyRetentionProvider.set(QJsonObject{{"edit", 5}});
        const AppBrand &brand = AppBrands::byId(std::nullopt);
        // "remaining" arrives as the string "4" and "total" as a number; both forms must be read.
        QCOMPARE(card->quotaText(), brand.recallQuotaLabel + u": 4 / 10"_s);
        QCOMPARE(card->retentionText(), brand.recallVerb + u" 记忆: 0/0"_s);
        // The unlimited flag, here a string too, wins over the remaining count of 1 beside it.
        f.store.energyProvider.set(QJsonObject{{"edit", QJsonObject{{"is_unlimited", "true"}, {"remaining", 1}}}});
        QCOMPARE(card->quotaText(), brand.recallQuotaLabel + u": 无限"_s);
        // Without capabilities that offer a choice of modes there is no switch, and the accessor
        // returns null.
        QVERIFY(!card->modeSwitch());

        f.store.imageCapabilitiesProvider.set(AsyncValue<ImageCapabilities>::withData(switchable()));
        // Fetched after the capabilities are set, because the card makes the switch in response to
        // them.
        SegmentedSwitch *modes = card->modeSwitch();
        QVERIFY(modes);
        QCOMPARE(modes->value(), u"general"_s);
        // Lets the new switch be laid out first, since the simulated click aims at the middle of
        // the segment.
        QApplication::processEvents();
        QTest::mouseClick(modes->segments().first(), Qt::LeftButton);
        QCOMPARE(f.store.selectedImageModeProvider.value(), std::optional<ImageMode>(ImageMode::Vip));
        // The capabilities still name General as current, so this shows that the recorded pick
        // takes precedence over them.
        QCOMPARE(f.store.selectedImageMode(f.store.imageCapabilitiesInUse()), ImageMode::Vip);
        QCOMPARE(modes->value(), u"vip"_s);
    }

    void settingsPanelFollowsTheCapabilitiesAndTheWidth()
    {
        ImageActionOptions options = ImageCapabilities::builtIn().generate;
        // With a limit of one picture per request, the count field must shrink to a single entry.
        options.maxImagesPerRequest = 1;
        int picked = 0;
        QString quality;
        ImageSettingsActions actions;
        actions.onCount = [&picked](int n) { picked = n; };
        actions.onQuality = [&quality](const QString &value) { quality = value; };
        auto window = openWindow({700, 700});
        auto *layout = new QVBoxLayout(window.get());
        auto *panel = new ImageSettingsPanel(options, imageOutputFormats(), actions);
        layout->addWidget(panel);
        layout->addStretch();
        QApplication::processEvents();
        QCOMPARE(panel->countField()->itemLabels(), QStringList{u"1 张"_s});
        QVERIFY(!panel->advancedSection()->isExpanded());

        ImageSettingsChoices values;
        values.quality = options.defaultQuality();
        values.outputFormat = u"webp"_s;
        panel->setValues(values);
        QCOMPARE(panel->outputFormatField()->shownText(), u"WebP"_s);
        QCOMPARE(panel->qualityField()->value().toString(), options.defaultQuality());

        // Two fields to a row when wide, one per row when narrow.
        QCOMPARE(panel->countField()->y(), panel->resolutionField()->y());
        QVERIFY(panel->aspectField()->y() > panel->countField()->y());
        window->resize(300, 700);
        // The resize alone does not settle the layout; the events it posts have to run before
        // positions are read.
        QApplication::processEvents();
        QVERIFY(panel->resolutionField()->y() > panel->countField()->y());
        // Sharing the same x proves a true single column, not merely a second field pushed lower.
        QCOMPARE(panel->resolutionField()->x(), panel->countField()->x());
    }

    // The rows sit on both sides of two borders: 59 and 61 s around the first minute, 119 and 120
    // s around the longer hint. 120 s also shows that zero seconds are still written out.
    void statusCardTexts_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("elapsed");
        QTest::addColumn<bool>("longHint");
        QTest::newRow("59 s") << 59 << u"59 秒"_s << false;
        QTest::newRow("61 s") << 61 << u"1 分 1 秒"_s << false;
        QTest::newRow("119 s") << 119 << u"1 分 59 秒"_s << false;
        QTest::newRow("120 s") << 120 << u"2 分 0 秒"_s << true;
        QTest::newRow("a record ten minutes old") << 600 << u"10 分 0 秒"_s << true;
    }

    void statusCardTexts()
    {
        QFETCH(int, seconds);
        QFETCH(QString, elapsed);
        QFETCH(bool, longHint);
        StoreFixture f;
        const QDateTime start(QDate(2026, 12, 17), QTime(9, 0));
        QDateTime now = start.addSecs(seconds);
        auto window = openWindow({500, 300});
        auto *layout = new QVBoxLayout(window.get());
        // The card reads `now` by reference. `now` is declared before the window that owns the
        // card, so it outlives it.
        auto *card = new ImageTaskStatusCard(f.store, [&now] { return now; });
        layout->addWidget(card);
        layout->addStretch();
        QApplication::processEvents();
        QVERIFY(card->isHidden());

        ImageTaskProgress progress;
        progress.kind = ImageTaskKind::Generate;
        progress.total = 4;
        progress.completed = 1;
        progress.startedAt = start;
        f.store.imageTaskProgressProvider.set(progress);
        // No events are processed in between: the card must show itself as soon as progress is
        // set.
        QVERIFY(card->isVisible());
        QCOMPARE(card->titleText(), u"正在生成图片"_s);
        QCOMPARE(card->progressText(), u"已返回 1 / 4 张 · 已等待 "_s + elapsed);
        QCOMPARE(card->hintText(), longHint ? u"等待时间较长，请保持应用运行，避免重复提交。若最终超时，可到图片记录查看结果。"_s
                                            : u"图片完成后会依次显示。可以切换页面，请保持应用运行。"_s);
    }

    void statusCardWhileRecovering()
    {
        for (const ImageTaskKind kind : {ImageTaskKind::Generate, ImageTaskKind::Edit}) {
            StoreFixture f;
            // Never shown and in no window: the texts must follow the store even so. Declared
            // after the fixture, the card goes before the store it refers to.
            ImageTaskStatusCard card(f.store);
            ImageTaskProgress progress;
            progress.kind = kind;
            progress.total = 1;
            f.store.imageTaskProgressProvider.set(progress);
            QCOMPARE(card.titleText(), kind == ImageTaskKind::Edit ? u"正在修改图片"_s : u"正在生成图片"_s);
            // Progress is still set here, so the recovery status has to override the running title
            // for both kinds.
            f.store.imageRecoveryStatusProvider.set(u"连接中断，正在查询结果…"_s);
            QCOMPARE(card.titleText(), u"正在恢复图片结果"_s);
            QCOMPARE(card.hintText(), u"连接中断，正在查询结果…"_s);
        }
    }

    void statusCardTicksTouchNothingBeyondIt()
    {
        StoreFixture f;
        const QDateTime start(QDate(2026, 12, 17), QTime(9, 0));
        // Starting at 100 s, ten ticks end at 110 s, "1 分 50 秒". That stays below the 120 s at
        // which the hint changes, so the clock line is the one text that moves.
        QDateTime now = start.addSecs(100);
        auto window = openWindow({500, 500});
        auto *layout = new QVBoxLayout(window.get());
        auto *neighbour = new QLabel(u"别的内容"_s);
        auto *card = new ImageTaskStatusCard(f.store, [&now] { return now; });
        layout->addWidget(card);
        layout->addWidget(neighbour);
        layout->addStretch();
        ImageTaskProgress progress;
        progress.total = 2;
        progress.startedAt = start;
        f.store.imageTaskProgressProvider.set(progress);
        QApplication::processEvents();
        QVERIFY(card->clockTimer().isActive());
        // Lets the layouts and paints of first showing run out before counting starts; otherwise
        // they would be blamed on the ticks.
        QTest::qWait(50);

        // The window underneath repaints behind the line's see-through pixels; it lays nothing out
        // again, and the neighbour does not repaint.
        EventCounter outside;
        EventCounter beside;
        window->installEventFilter(&outside);
        neighbour->installEventFilter(&beside);
        const int height = card->height();
        for (int i = 0; i < 10; ++i) {
            now = now.addSecs(1);
            // Ticking by hand spares ten real seconds. A tick from the card's own timer does no
            // harm, as `now` moves only in this test.
            card->tick();
            // Events are delivered after each tick because Qt merges pending layout requests and
            // paints.
            QApplication::processEvents();
        }
        QCOMPARE(card->progressText(), u"已返回 0 / 2 张 · 已等待 1 分 50 秒"_s);
        QCOMPARE(outside.layoutRequests, 0);
        QCOMPARE(beside.paints, 0);
        QCOMPARE(beside.layoutRequests, 0);
        QCOMPARE(card->height(), height);

        // Hidden, the clock rests; shown again, it reads the time at once.
        card->hide();
        QVERIFY(!card->clockTimer().isActive());
        now = now.addSecs(30);
        // No tick follows: showing the card must itself restart the timer and reread the clock.
        // 110 s plus 30 s gives 140 s, "2 分 20 秒".
        card->show();
        QVERIFY(card->clockTimer().isActive());
        QCOMPARE(card->progressText(), u"已返回 0 / 2 张 · 已等待 2 分 20 秒"_s);
    }

private:
    std::unique_ptr<ThemedApp> m_app;
};

// Supplies main() with the QApplication that widgets need. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(CreationPiecesTest)
#include "tst_creation_pieces.moc"
