// The readers of the points, check-in, daily-draw and level-reward answers over any body.
//
// Input: a response body, decoded as the client decodes bodies. An object is read as each of the
// five answers; the object's own values are read as records and colours one level down.

#include "fuzz_support.h"
#include "gateway_http.h"
#include "reward_readers.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavrel;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void readDraw(const QJsonObject &record)
{
    const DailyDraw draw = readDailyDraw(record);
    // The defaults stand in for what is missing: a row always has a rarity, a score and modes.
    require(!draw.rarity.isEmpty() && !draw.score.isEmpty());
    require(!draw.qualityModeLabel.isEmpty() && !draw.imageModeLabel.isEmpty());
    require(draw.imageUrl == draw.imageUrl.trimmed());
    (void)draw.recentLine();
}

void readAnswer(const QJsonObject &answer)
{
    const PointsSummary points = readPointsSummary(answer);
    require(_signed(points.todayDelta).startsWith(u'+') == (points.todayDelta > 0));
    for (const PointsLine &line : points.events + points.rules)
        require(!line.label.isEmpty());
    require(checkInSubtitle(answer).count(u'\n') >= 1);
    (void)checkInNotice(answer);
    const DailyDrawStatus status = readDailyDrawStatus(answer);
    require(status.allowed || status.drawn);
    (void)drawCardSubtitle(status);
    readDraw(answer);
    for (const LevelReward &reward : readLevelRewards(answer)) {
        require(!reward.badgeName.isEmpty());
        require(!reward.canCopy() || reward.claimed);
        const QColor colour = _colorFromHex(reward.badgeColor, Qt::black);
        require(colour.isValid() && colour.alpha() == 255);
    }
    require(levelSummary(answer, answer.value(QStringLiteral("level_info"))).endsWith(QStringLiteral("每级可领取 1 个邀请码")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonValue value = decodeResponseBody(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QJsonObject answer = value.toObject();
    readAnswer(answer);
    for (auto it = answer.begin(); it != answer.end(); ++it) {
        readDraw(it.value().toObject());
        require(_colorFromHex(it.value(), Qt::black).isValid());
        (void)pointsValue(it.value());
        (void)drawDateText(it.value());
    }
    return 0;
}
