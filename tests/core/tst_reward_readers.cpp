// The readers of the points, check-in, daily-draw and level-reward answers, over the values the
// gateway sends and the ones it should not.

#include "reward_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace kavrel;

namespace {

// Text that does not parse gives an empty object, just like "{}", so the JSON in a row has to be
// valid for the row to test what its name says.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Each test hands a reader JSON written as text and compares the finished display text exactly, so
// the spaces around the separators and the wording are part of what is fixed here. Wrong types and
// missing keys are expected to lead to defaults, not to errors.
class RewardReadersTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signedNumbers_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << QJsonValue(0) << "0";
        QTest::newRow("positive") << QJsonValue(7) << "+7";
        QTest::newRow("negative") << QJsonValue(-2) << "-2";
        QTest::newRow("text number") << QJsonValue("12") << "+12";
        // The fraction is cut off, not rounded: 3.9 becomes 3 and is shown as "+3".
        QTest::newRow("fraction cut") << QJsonValue(3.9) << "+3";
        QTest::newRow("missing") << QJsonValue() << "0";
        QTest::newRow("not a number") << QJsonValue("abc") << "0";
        // 1e300 is far outside the 64-bit range, so it has to be refused and read as 0 before any
        // conversion to an integer.
        QTest::newRow("huge") << QJsonValue(1e300) << "0";
    }

    void signedNumbers()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        // Two steps are tested together: pointsValue() brings any JSON value to an integer, then
        // _signed() puts a plus before positive ones. A negative number has its own sign and 0
        // gets none.
        QCOMPARE(_signed(pointsValue(value)), text);
    }

    void pointsSummary()
    {
        // One answer mixes good and bad parts: points as a text, the time zone mode in capitals,
        // an event with an unreadable time, an entry that is no object, an event without a label,
        // and rules that are not a list. Each bad part must be dropped or defaulted without
        // harming the others.
        const PointsSummary summary = readPointsSummary(object(R"({
            "points": "120", "today_delta": -2, "timezone_mode": "LOCAL",
            "today_events": [{"label": "违规内容被移除", "points_delta": -20, "created_at": "bad"},
                             "not an object", {"points_delta": 1}],
            "rules": {"label": "not a list"}})"));
        QCOMPARE(summary.points, 120);
        QCOMPARE(summary.todayDelta, -2);
        QCOMPARE(summary.heading, QString("当日变化（按本地日历日）"));
        QCOMPARE(summary.resetHint, QString("每日重置：本地时间 00:00"));
        // Three entries came in and the plain text was dropped, so index 1 below is the third
        // entry of the JSON list.
        QCOMPARE(summary.events.size(), 2);
        QCOMPARE(summary.events.at(0).detail, QString()); // an unreadable time shows nothing
        QCOMPARE(summary.events.at(1).label, QString("-"));
        QVERIFY(summary.rules.isEmpty());
        // With no time zone mode at all, the heading falls back to the server's time zone.
        QCOMPARE(readPointsSummary({}).heading, QString("当日变化（按服务器时区）"));
    }

    void checkIn_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("signedToday");
        QTest::addColumn<QString>("firstLine");
        // The counts may come as a number or as text: 7 and "3" are both read.
        QTest::newRow("signed") << R"({"signed_today": true, "today_reward": {"generate": 7, "edit": "3"}})" << true
                                << "已签到，奖励生图 7 次，改图 3 次";
        // The text "yes" counts as signed, and a missing reward shows as 0 for both counts.
        QTest::newRow("signed without reward") << R"({"signed_today": "yes"})" << true << "已签到，奖励生图 0 次，改图 0 次";
        // A reward that arrives before the check-in is ignored: despite the 7, the line shows the
        // possible range.
        QTest::newRow("not yet") << R"({"signed_today": false, "today_reward": {"generate": 7}})" << false
                                 << "每日可随机获得 5-10 次生图和 2-5 次改图奖励";
        QTest::newRow("pending (empty)") << "{}" << false << "每日可随机获得 5-10 次生图和 2-5 次改图奖励";
    }

    void checkIn()
    {
        QFETCH(QString, status);
        QFETCH(bool, signedToday);
        QFETCH(QString, firstLine);
        const QJsonObject record = object(status.toUtf8());
        QCOMPARE(checkedInToday(record), signedToday);
        const QStringList lines = checkInSubtitle(record).split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), firstLine);
        // Only the opening of the second line is compared; what follows the colon is left open
        // here.
        QVERIFY(lines.at(1).startsWith(QString("每日重置：")));
    }

    void checkInNoticeKeepsTheFixedPoints()
    {
        // The reward sits two levels down, under checkin and then today_reward. The 5 points are
        // not read from the answer, so they appear even when the answer is empty.
        QCOMPARE(checkInNotice(object(R"({"checkin": {"today_reward": {"generate": 9, "edit": 4}}})")),
                 QString("签到成功，+9 生图 / +4 改图 / +5 积分"));
        QCOMPARE(checkInNotice({}), QString("签到成功，+0 生图 / +0 改图 / +5 积分"));
    }

    void drawRecord_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("recentLine");
        QTest::addColumn<QString>("modeLine");
        QTest::newRow("full") << R"({"rarity": "SSR", "quality_score": 91, "quality_mode_label": "高清",
                                     "image_mode_label": "VIP", "draw_date": "2026-03-07"})"
                              << "03-07 · SSR · 91 分" << "高清 / VIP";
        // A date that cannot be read is shown as it came, and the other missing values get their
        // defaults.
        QTest::newRow("defaults") << R"({"draw_date": "昨天"})" << "昨天 · R · 0 分" << "Auto / 一般";
        // A rarity of blanks counts as missing. Month 13 is no valid date, so the text stays whole
        // and is not shortened to "13-40".
        QTest::newRow("blank values") << R"({"rarity": " ", "quality_score": null, "draw_date": "2026-13-40"})"
                                      << "2026-13-40 · R · 0 分" << "Auto / 一般";
        // A valid date-time is also shortened to month and day, and a score sent as text keeps its
        // fraction.
        QTest::newRow("date-time") << R"({"rarity": "UR", "quality_score": "98.5", "draw_date": "2026-03-07T10:00:00"})"
                                   << "03-07 · UR · 98.5 分" << "Auto / 一般";
    }

    void drawRecord()
    {
        QFETCH(QString, record);
        QFETCH(QString, recentLine);
        QFETCH(QString, modeLine);
        const DailyDraw draw = readDailyDraw(object(record.toUtf8()));
        QCOMPARE(draw.recentLine(), recentLine);
        QCOMPARE(draw.modeLine(), modeLine);
    }

    void drawStatus_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("drawn, can_draw true") << R"({"drawn_today": true, "can_draw": true,
            "today_draw": {"rarity": "SR", "quality_score": 78, "image_url": " /files/images/a.png "}})"
                                              << true << true << "今日已抽 SR · 78 分";
        // The number 1 counts as drawn. Without can_draw a second draw is not allowed, and the
        // empty record is described with the defaults R and 0.
        QTest::newRow("drawn without a record") << R"({"drawn_today": 1, "today_draw": {}})" << true << false
                                                << "今日已抽 R · 0 分";
        // While nothing is drawn yet, drawing is allowed although can_draw says false.
        QTest::newRow("open") << R"({"drawn_today": false, "can_draw": false})" << false << true
                              << "每天生成一张新的随机主题图，按质量给出 R / SR / SSR / UR";
    }

    void drawStatus()
    {
        QFETCH(QString, status);
        QFETCH(bool, drawn);
        QFETCH(bool, allowed);
        QFETCH(QString, firstLine);
        const DailyDrawStatus read = readDailyDrawStatus(object(status.toUtf8()));
        QCOMPARE(read.drawn, drawn);
        QCOMPARE(read.allowed, allowed);
        // Takes the first line of the subtitle only; the rest is not compared.
        QCOMPARE(drawCardSubtitle(read).section(u'\n', 0, 0), firstLine);
        // Just the first row has an image address, and its surrounding blanks must be gone. The
        // record is tested before it is used because it may be absent.
        if (read.today && !read.today->imageUrl.isEmpty())
            QCOMPARE(read.today->imageUrl, QString("/files/images/a.png"));
    }

    void recentDrawsSkipWhatIsNotARecord()
    {
        // Of the four entries, 3 and null are dropped. The last one has no date but is still an
        // object, so it counts and the size is 2.
        const DailyDrawStatus read = readDailyDrawStatus(
            object(R"({"recent_draws": [{"draw_date": "2026-03-07"}, 3, null, {"rarity": "UR"}]})"));
        QCOMPARE(read.recent.size(), 2);
        // Recent draws must not be taken for today's draw.
        QVERIFY(!read.today);
        QCOMPARE(readDailyDrawStatus(object(R"({"recent_draws": "x"})")).recent.size(), 0);
    }

    void colorFromHex_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QColor>("color");
        // The same colour that colorFromHex() passes as its fallback; change both together, or the
        // refused rows fail.
        const QColor accent(1, 2, 3);
        QTest::newRow("six digits") << QJsonValue("3D7BD9") << QColor(0x3D, 0x7B, 0xD9);
        QTest::newRow("with #") << QJsonValue("#3d7bd9") << QColor(0x3D, 0x7B, 0xD9);
        QTest::newRow("blanks around") << QJsonValue(" #3D7BD9 ") << QColor(0x3D, 0x7B, 0xD9);
        // Eight digits are refused, not read as a colour with an alpha part.
        QTest::newRow("eight digits") << QJsonValue("#FF3D7BD9") << accent;
        QTest::newRow("empty") << QJsonValue("") << accent;
        QTest::newRow("missing") << QJsonValue() << accent;
        QTest::newRow("not hex") << QJsonValue("#3D7BZ9") << accent;
        // Six characters like a real colour, but a plus is no hex digit, so checking the length
        // alone would not be enough. The "0x3D7B" row guards the same rule.
        QTest::newRow("sign") << QJsonValue("+3D7BD") << accent;
        QTest::newRow("prefix") << QJsonValue("0x3D7B") << accent;
        // The number is read by its decimal digits, not its value: 123456 becomes "123456" and so
        // 12, 34 and 56 in hex.
        QTest::newRow("a number") << QJsonValue(123456) << QColor(0x12, 0x34, 0x56);
    }

    void colorFromHex()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QColor, color);
        QCOMPARE(_colorFromHex(value, QColor(1, 2, 3)), color);
    }

    void levelRewards()
    {
        const QList<LevelReward> rewards = readLevelRewards(object(R"({"rewards": [
            {"level": 1, "badge_name": "初识", "min_points": 50, "claimed": true, "invitation_code": "ABC",
             "generate_retention_bonus": 10, "edit_retention_bonus": 5},
            {"level": "2", "min_points": 100, "claimed": true},
            "skipped",
            {"level": 3, "min_points": 300, "claimable": true}]})"));
        // The text entry is skipped, leaving three rewards in their original order.
        QCOMPARE(rewards.size(), 3);
        QCOMPARE(rewards.at(0).unlockLine, QString("50 积分解锁 · 邀请码奖励 ABC"));
        QCOMPARE(rewards.at(0).retentionLine, QString("记忆保留 生图 +10 · 改图 +5"));
        QVERIFY(rewards.at(0).canCopy());
        // Claimed without a code: "1 个" and nothing to copy.
        QCOMPARE(rewards.at(1).level, 2);
        QCOMPARE(rewards.at(1).badgeName, QString("等级奖励"));
        QCOMPARE(rewards.at(1).unlockLine, QString("100 积分解锁 · 邀请码奖励 1 个"));
        QVERIFY(!rewards.at(1).canCopy());
        // Missing bonuses show as "+0", unlike _signed(), which writes a plain "0".
        QCOMPARE(rewards.at(2).retentionLine, QString("记忆保留 生图 +0 · 改图 +0"));
        QVERIFY(rewards.at(2).claimable);
    }

    void levelSummary_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("userLevel");
        QTest::addColumn<QString>("summary");
        QTest::newRow("own level") << R"({"level_info": {"label": "LV3"}, "points": 320})" << R"({"label": "LV1"})"
                                   << "LV3 · 积分 320 · 每级可领取 1 个邀请码";
        // Label and points are looked up separately: the label falls back to the user's LV2, while
        // the answer's 120 points still win over the 99 stored with that level.
        QTest::newRow("no level_info") << R"({"points": 120})" << R"({"label": "LV2", "points": 99})"
                                       << "LV2 · 积分 120 · 每级可领取 1 个邀请码";
        // With no points at the top of the answer, those inside level_info are used.
        QTest::newRow("points of the level") << R"({"level_info": {"label": "LV4", "points": 880}})" << "{}"
                                             << "LV4 · 积分 880 · 每级可领取 1 个邀请码";
        QTest::newRow("nothing") << "{}" << "null" << "LV0 · 积分 0 · 每级可领取 1 个邀请码";
    }

    void levelSummary()
    {
        QFETCH(QString, answer);
        QFETCH(QString, userLevel);
        QFETCH(QString, summary);
        // A JSON document needs an array or object at its top, so the text is wrapped in brackets
        // and taken out again; a bare "null" would not parse.
        const QJsonValue level = QJsonDocument::fromJson(("[" + userLevel + "]").toUtf8()).array().at(0);
        // The namespace is needed because this slot has the same name and hides the free function
        // inside the class.
        QCOMPARE(kavrel::levelSummary(object(answer.toUtf8()), level), summary);
    }
};

QTEST_GUILESS_MAIN(RewardReadersTest)
#include "tst_reward_readers.moc"
