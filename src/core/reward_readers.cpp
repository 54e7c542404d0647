/*
 * Turns the gateway's points, check-in, draw and level answers into plain values and finished
 * lines of text for display. Each reader takes a JSON object and fills gaps with defaults instead
 * of reporting an error, so an incomplete answer still gives something to show. Numbers go through
 * pointsValue(), labels mostly through textOrDefault() and lists through objectsOf(). The
 * functions share no changing state, so they can be called in any order.
 */
#include "reward_readers.h"

#include "local_time_format.h"
#include "timezone_reset_hint.h"
#include "value_parsers.h"

#include <QJsonArray>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// Text of spaces alone counts as missing, so a label of "  " with the fallback "-" gives "-". Text
// that is kept comes back trimmed.
QString textOrDefault(const QJsonValue &value, const QString &fallback)
{
    const QString text = textOr(value).trimmed();
    return text.isEmpty() ? fallback : text;
}

// Lists that are not lists count as empty; entries that are not objects are skipped.
QList<QJsonObject> objectsOf(const QJsonValue &value)
{
    QList<QJsonObject> objects;
    for (const QJsonValue &entry : value.toArray()) {
        if (entry.isObject())
            objects.append(entry.toObject());
    }
    return objects;
}

} // namespace

qint64 pointsValue(const QJsonValue &value)
{
    // Whole numbers are taken first, without passing through a double, which cannot hold every
    // integer above 2^53 exactly.
    if (const std::optional<qint64> whole = intFromText(value))
        return *whole;
    bool ok = false;
    const double number = value.isDouble() ? value.toDouble() : textOr(value).trimmed().toDouble(&ok);
    // The ok flag is set only when a text is parsed; for a JSON number it stays false, hence the
    // second test of the type.
    if (!value.isDouble() && !ok)
        return 0;
    // Out of range (or not finite) reads as nothing rather than as an undefined conversion.
    constexpr double limit = 9.0e18;
    // The limit lies a little below the largest qint64, about 9.22e18, so the cast below stays in
    // range. Texts such as "inf" or "nan" parse as doubles and are caught here too.
    if (!std::isfinite(number) || std::fabs(number) >= limit)
        return 0;
    // Cutting goes toward zero on both sides: 12.7 gives 12 and -2.9 gives -2.
    return static_cast<qint64>(std::trunc(number));
}

QString _signed(qint64 value)
{
    return value > 0 ? u"+"_s + QString::number(value) : QString::number(value);
}

PointsSummary readPointsSummary(const QJsonObject &answer)
{
    PointsSummary summary;
    summary.points = pointsValue(answer.value("points"_L1));
    summary.todayDelta = pointsValue(answer.value("today_delta"_L1));
    // Only "local", in any case and with spaces around it, selects the calendar-day heading; a
    // missing or unknown mode falls to the server time zone.
    const bool local = textOr(answer.value("timezone_mode"_L1)).trimmed().toLower() == "local"_L1;
    summary.heading = local ? u"当日变化（按本地日历日）"_s : u"当日变化（按服务器时区）"_s;
    summary.resetHint = resetHintFromResponse(answer);
    // The braces fill PointsLine in its declared order of label, detail and delta, here and for
    // the rules below. Swapping label and detail in the struct would still compile and exchange
    // the two texts.
    for (const QJsonObject &event : objectsOf(answer.value("today_events"_L1)))
        summary.events.append({textOrDefault(event.value("label"_L1), u"-"_s),
                               formatLocalTime(event.value("created_at"_L1), QString()),
                               pointsValue(event.value("points_delta"_L1))});
    for (const QJsonObject &rule : objectsOf(answer.value("rules"_L1)))
        summary.rules.append({textOrDefault(rule.value("label"_L1), u"-"_s), textOr(rule.value("description"_L1)),
                              pointsValue(rule.value("points_delta"_L1))});
    return summary;
}

bool checkedInToday(const QJsonObject &status)
{
    return boolish(status.value("signed_today"_L1));
}

QString checkInSubtitle(const QJsonObject &status)
{
    QString line;
    if (checkedInToday(status)) {
        // A missing reward reads as an empty object, so a signed day without one shows 0 for both
        // counts.
        const QJsonObject reward = status.value("today_reward"_L1).toObject();
        line = u"已签到，奖励生图 %1 次，改图 %2 次"_s.arg(pointsValue(reward.value("generate"_L1)))
                   .arg(pointsValue(reward.value("edit"_L1)));
    } else {
        line = u"每日可随机获得 5-10 次生图和 2-5 次改图奖励"_s;
    }
    return line + u'\n' + resetHintFromResponse(status);
}

QString checkInNotice(const QJsonObject &answer)
{
    // Each missing level of the nesting becomes an empty object and ends as 0. A reward of
    // generate 7 and edit 3 gives "签到成功，+7 生图 / +3 改图 / +5 积分".
    const QJsonObject reward = answer.value("checkin"_L1).toObject().value("today_reward"_L1).toObject();
    // The points part is fixed: the gateway's answer does not carry the points of a check-in.
    return u"签到成功，+%1 生图 / +%2 改图 / +5 积分"_s.arg(pointsValue(reward.value("generate"_L1)))
        .arg(pointsValue(reward.value("edit"_L1)));
}

QString DailyDraw::badge() const
{
    // Both texts go into a single arg() call, which replaces the markers in one pass. With chained
    // calls, a rarity containing "%2" would be taken for a marker.
    return u"%1 · %2 分"_s.arg(rarity, score);
}

QString DailyDraw::recentLine() const
{
    return u"%1 · %2 · %3 分"_s.arg(date, rarity, score);
}

QString DailyDraw::modeLine() const
{
    return u"%1 / %2"_s.arg(qualityModeLabel, imageModeLabel);
}

QString drawDateText(const QJsonValue &value)
{
    const QString raw = textOr(value);
    // Trimming serves the parse only; text that is not a date is returned with its spaces.
    if (const std::optional<QDateTime> when = parseLocalDateTime(raw.trimmed()))
        return when->toString(u"MM-dd"_s);
    return raw;
}

// Works on an empty record too, giving rarity "R" and score "0"; drawCardSubtitle() relies on
// this.
DailyDraw readDailyDraw(const QJsonObject &record)
{
    DailyDraw draw;
    draw.imageUrl = textOr(record.value("image_url"_L1)).trimmed();
    draw.rarity = textOrDefault(record.value("rarity"_L1), u"R"_s);
    draw.score = textOrDefault(record.value("quality_score"_L1), u"0"_s);
    draw.qualityModeLabel = textOrDefault(record.value("quality_mode_label"_L1), u"Auto"_s);
    draw.imageModeLabel = textOrDefault(record.value("image_mode_label"_L1), u"一般"_s);
    draw.date = drawDateText(record.value("draw_date"_L1));
    return draw;
}

DailyDrawStatus readDailyDrawStatus(const QJsonObject &status)
{
    DailyDrawStatus out;
    out.drawn = boolish(status.value("drawn_today"_L1));
    // Drawing is refused only when today's draw is done and "can_draw" is not true. With nothing
    // drawn yet it is allowed even if "can_draw" is false or missing.
    out.allowed = boolish(status.value("can_draw"_L1)) || !out.drawn;
    const QJsonObject today = status.value("today_draw"_L1).toObject();
    if (!today.isEmpty())
        out.today = readDailyDraw(today);
    for (const QJsonObject &record : objectsOf(status.value("recent_draws"_L1)))
        out.recent.append(readDailyDraw(record));
    out.resetHint = resetHintFromResponse(status);
    return out;
}

QString drawCardSubtitle(const DailyDrawStatus &status)
{
    // The status may say drawn without carrying the draw. Reading an empty record supplies the
    // defaults, so the line becomes "今日已抽 R · 0 分" rather than showing blanks.
    const DailyDraw today = status.today.value_or(readDailyDraw({}));
    const QString line = status.drawn ? u"今日已抽 %1 · %2 分"_s.arg(today.rarity, today.score)
                                      : u"每天生成一张新的随机主题图，按质量给出 R / SR / SSR / UR"_s;
    return line + u'\n' + status.resetHint;
}

QColor _colorFromHex(const QJsonValue &value, const QColor &fallback)
{
    QString text = textOr(value);
    // The mark is searched for before trimming, so " #1A2B3C " is accepted as well. Only the first
    // one is removed; a second fails the digit check.
    if (const qsizetype hash = text.indexOf(u'#'); hash >= 0)
        text.remove(hash, 1);
    text = text.trimmed();
    // Short forms of three digits and forms of eight with an alpha part end here with the
    // fallback.
    if (text.size() != 6)
        return fallback;
    bool ok = false;
    const uint rgb = text.toUInt(&ok, 16);
    // toUInt accepts a sign and a "0x" prefix; only six plain digits make a colour.
    static const QString digits = u"0123456789abcdefABCDEF"_s;
    // The length check alone would let "0x12ab" through, as it has six characters and parses as
    // hexadecimal; the "x" clears ok here.
    for (const QChar c : text) {
        if (!digits.contains(c))
            ok = false;
    }
    // The digits fill the lower 24 bits: "1A2B3C" becomes 0xff1a2b3c, an opaque colour.
    return ok ? QColor::fromRgb(QRgb(0xff000000u | rgb)) : fallback;
}

QList<LevelReward> readLevelRewards(const QJsonObject &answer)
{
    QList<LevelReward> rewards;
    for (const QJsonObject &entry : objectsOf(answer.value("rewards"_L1))) {
        LevelReward reward;
        // pointsValue() returns 64 bits and the level is an int, so a huge value stops at the int
        // limits instead of wrapping to an unrelated level.
        reward.level = int(std::clamp<qint64>(pointsValue(entry.value("level"_L1)), std::numeric_limits<int>::min(),
                                              std::numeric_limits<int>::max()));
        reward.badgeName = textOrDefault(entry.value("badge_name"_L1), u"等级奖励"_s);
        reward.badgeColor = entry.value("badge_color"_L1);
        reward.claimable = boolish(entry.value("claimable"_L1));
        reward.claimed = boolish(entry.value("claimed"_L1));
        reward.invitationCode = textOr(entry.value("invitation_code"_L1)).trimmed();
        // canCopy() reads claimed and invitationCode, so both must be filled before this line. A
        // code present on an unclaimed reward is not put into the text.
        const QString prize = reward.canCopy() ? reward.invitationCode : u"1 个"_s;
        // The prize is inserted last, so a percent sign in an invitation code is not taken for a
        // marker.
        reward.unlockLine = u"%1 积分解锁 · 邀请码奖励 %2"_s.arg(pointsValue(entry.value("min_points"_L1))).arg(prize);
        reward.retentionLine = u"记忆保留 生图 +%1 · 改图 +%2"_s
                                   .arg(pointsValue(entry.value("generate_retention_bonus"_L1)))
                                   .arg(pointsValue(entry.value("edit_retention_bonus"_L1)));
        rewards.append(reward);
    }
    return rewards;
}

QString levelSummary(const QJsonObject &answer, const QJsonValue &userLevelInfo)
{
    const QJsonValue own = answer.value("level_info"_L1);
    // One object is chosen whole, not merged: an empty "level_info" in the answer still wins, and
    // its missing label then shows as "LV0".
    const QJsonObject level = own.isObject() ? own.toObject() : userLevelInfo.toObject();
    // The presence of the key decides, not its value. The points are shown as text without
    // pointsValue(), so a text of "12.5" is not cut to 12.
    const QJsonValue points = answer.contains("points"_L1) ? answer.value("points"_L1) : level.value("points"_L1);
    return u"%1 · 积分 %2 · 每级可领取 1 个邀请码"_s.arg(textOrDefault(level.value("label"_L1), u"LV0"_s),
                                                       textOrDefault(points, u"0"_s));
}

} // namespace kavrel
