#pragma once

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace kavrel {

// Pure readers of the gateway's points, check-in, daily-draw and level-reward answers: what the
// profile's cards and sheets show, from any answer the gateway may send.

/// A points value read leniently: an integer, a number (cut toward zero) or a text holding one; 0
/// otherwise.
[[nodiscard]] qint64 pointsValue(const QJsonValue &value);

/// "+7" above zero; "0" and "-2" as they are.
[[nodiscard]] QString _signed(qint64 value);

/// One line of the points sheet: an event of today or a rule.
struct PointsLine
{
    QString label;  ///< "label", or "-"
    QString detail; ///< the event's local time (empty when it has none), or the rule's description
    qint64 delta = 0;
};

/// The points sheet's content.
struct PointsSummary
{
    qint64 points = 0;
    qint64 todayDelta = 0;
    /// "当日变化（按本地日历日）" or "当日变化（按服务器时区）".
    QString heading;
    QString resetHint;
    QList<PointsLine> events;
    QList<PointsLine> rules;
};

[[nodiscard]] PointsSummary readPointsSummary(const QJsonObject &answer);

/// The check-in card's subtitle: the day's reward when signed, the offer otherwise, then a line
/// break and the reset hint.
[[nodiscard]] QString checkInSubtitle(const QJsonObject &status);
/// Whether the status says today's check-in is done.
[[nodiscard]] bool checkedInToday(const QJsonObject &status);
/// "签到成功，+G 生图 / +E 改图 / +5 积分" from a check-in answer's "checkin" → "today_reward".
[[nodiscard]] QString checkInNotice(const QJsonObject &answer);

/// One daily draw as shown.
struct DailyDraw
{
    QString imageUrl; ///< trimmed; empty when the draw has no picture
    QString rarity;   ///< "R" when missing
    QString score;    ///< "0" when missing
    QString qualityModeLabel; ///< "Auto" when missing
    QString imageModeLabel;   ///< "一般" when missing
    QString date;     ///< "MM-dd", or the text as it came when it is not a date

    /// "SR · 78 分"
    [[nodiscard]] QString badge() const;
    /// "03-07 · SR · 78 分"
    [[nodiscard]] QString recentLine() const;
    /// "Auto / 一般"
    [[nodiscard]] QString modeLine() const;
};

[[nodiscard]] DailyDraw readDailyDraw(const QJsonObject &record);
/// "draw_date" as two-digit month "-" two-digit day; the raw text when it does not read as a date.
[[nodiscard]] QString drawDateText(const QJsonValue &value);

/// A draw status as the card and the dialog read it.
struct DailyDrawStatus
{
    bool drawn = false;   ///< "drawn_today"
    bool allowed = false; ///< "can_draw", or not drawn
    std::optional<DailyDraw> today; ///< none when "today_draw" is missing or empty
    QList<DailyDraw> recent;
    QString resetHint;
};

[[nodiscard]] DailyDrawStatus readDailyDrawStatus(const QJsonObject &status);
/// The draw card's subtitle (without the waiting and failure states).
[[nodiscard]] QString drawCardSubtitle(const DailyDrawStatus &status);

/// A badge colour: six hexadecimal digits with or without a leading "#"; anything else gives `fallback`.
[[nodiscard]] QColor _colorFromHex(const QJsonValue &value, const QColor &fallback);

/// One tile of the level rewards sheet.
struct LevelReward
{
    int level = 0;
    QString badgeName;     ///< "等级奖励" when missing
    QJsonValue badgeColor; ///< as sent; read with _colorFromHex
    bool claimable = false;
    bool claimed = false;
    QString invitationCode; ///< trimmed; empty without one
    /// "300 积分解锁 · 邀请码奖励 1 个" (the code instead of "1 个" once claimed with one)
    QString unlockLine;
    /// "记忆保留 生图 +40 · 改图 +20"
    QString retentionLine;

    [[nodiscard]] bool canCopy() const { return claimed && !invitationCode.isEmpty(); }
};

[[nodiscard]] QList<LevelReward> readLevelRewards(const QJsonObject &answer);
/// "LV2 · 积分 120 · 每级可领取 1 个邀请码": the answer's level and points, with the user record's
/// "level_info" when the answer has none.
[[nodiscard]] QString levelSummary(const QJsonObject &answer, const QJsonValue &userLevelInfo);

} // namespace kavrel
