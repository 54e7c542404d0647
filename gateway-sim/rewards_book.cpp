/*
 * Turns points into levels, scores into rarities and hashes into picture themes, and fills the
 * in-memory book with starting records. The level table is shared: levelFor() scans it here, and
 * the reward routes list and claim from it. A daily picture takes two steps, drawTheme() choosing
 * the text and drawDailyPicture() rendering and storing it, for seeded draws and for new ones.
 * seed() looks accounts up in the state and skips those it does not find, so they must exist
 * before it runs.
 */
#include "rewards_book.h"

#include "image_drawing.h"
#include "media_store.h"
#include "sim_state.h"

#include <QStringList>

namespace kavrel::sim {

const QList<LevelRule> &RewardsBook::levels()
{
    // Being a function-local static, the list is the same object on each call; claim() depends on
    // this when it compares an iterator from one call with the end from another.
    static const QList<LevelRule> rules{
        {1, 50, QStringLiteral("初识画师"), QStringLiteral("#8A94A6"), 10, 5},
        {2, 100, QStringLiteral("见习画师"), QStringLiteral("4F9D69"), 20, 10},
        {3, 300, QStringLiteral("熟练画师"), QStringLiteral("#3D7BD9"), 40, 20},
        {4, 600, QStringLiteral("资深画师"), QStringLiteral("8E5BD9"), 60, 30},
        {5, 1000, QStringLiteral("大师画师"), QStringLiteral("#D98E2B"), 90, 40},
        {6, 1500, QStringLiteral("传奇画师"), QStringLiteral("D94F4F"), 120, 50},
    };
    return rules;
}

int RewardsBook::levelFor(int points)
{
    // The last bound passed wins, so the rules must stay in ascending order. 299 points pass 50
    // and 100 but not 300, giving level 2; 49 points or a negative balance leave 0.
    int level = 0;
    for (const LevelRule &rule : levels()) {
        if (points >= rule.minPoints)
            level = rule.level;
    }
    return level;
}

QString drawTheme(quint64 hash)
{
    static const QStringList themes{
        QStringLiteral("雨后竹林里的青石小径"), QStringLiteral("月光下的古城城墙"), QStringLiteral("雪山脚下的湖泊"),
        QStringLiteral("清晨的渔港与帆船"),     QStringLiteral("秋日银杏大道"),     QStringLiteral("云海中的山寺"),
        QStringLiteral("霓虹夜雨的街角"),       QStringLiteral("沙漠中的驼队"),     QStringLiteral("春日樱花庭院"),
        QStringLiteral("星空下的草原帐篷"),     QStringLiteral("江南水乡的石桥"),   QStringLiteral("深海里的发光水母"),
        QStringLiteral("蒸汽火车穿过峡谷"),     QStringLiteral("灯火通明的夜市"),   QStringLiteral("森林里的小木屋"),
        QStringLiteral("冰川上的极光"),         QStringLiteral("稻田上的夕阳"),     QStringLiteral("古书房里的猫"),
        QStringLiteral("海边的白色灯塔"),       QStringLiteral("花市里的纸伞"),
    };
    // The remainder is taken in 64 bits before the cast, so the index stays within the list
    // however large the hash is. The seed passes small numbers: 3 picks the fourth theme.
    return themes.at(int(hash % quint64(themes.size())));
}

QString drawDailyPicture(MediaStore &media, const QString &ownerId, const QString &theme)
{
    const ImageLook look{QSize(1024, 1024), QStringLiteral("png"), QStringLiteral("auto"), false};
    return media.add(ownerId, QStringLiteral("png"), drawImage(theme, look));
}

QString rarityFor(int score)
{
    if (score >= 95)
        return QStringLiteral("UR");
    if (score >= 85)
        return QStringLiteral("SSR");
    if (score >= 70)
        return QStringLiteral("SR");
    return QStringLiteral("R");
}

void RewardsBook::seed(const SimState &state, MediaStore &media)
{
    const QDateTime now = state.now();
    if (const SimUser *demo = state.userByUsername(QStringLiteral("demo"))) {
        // Assigned straight into the book without addPoints(), so the user's total in the state is
        // not raised by these two events.
        events[demo->id] = {{QStringLiteral("作品被点赞"), 1, now}, {QStringLiteral("作品被收藏"), 2, now}};
        const QDate today = now.date();
        const auto earlier = [&](int daysAgo, int score, bool withImage) {
            DrawEntry draw{today.addDays(-daysAgo), {}, rarityFor(score), score, QStringLiteral("Auto"),
                           QStringLiteral("一般")};
            if (withImage)
                draw.imageUrl = drawDailyPicture(media, demo->id, drawTheme(quint64(daysAgo)));
            return draw;
        };
        // Two days back at the nearest: a user far west of UTC lives a calendar day behind, and a
        // draw seeded for UTC's yesterday would be that user's today, already drawn.
        draws[demo->id] = {earlier(4, 90, false), earlier(3, 78, true), earlier(2, 52, true)};
        // Codes of earlier claims stand for codes handed out and used long ago: they are not in
        // the table of codes that registration accepts.
        claims[demo->id] = {{1, QStringLiteral("KAVREL-LV1-DEMO")}};
    }
    // The empty code marks level 1 as claimed without an invitation; levelRewards() then leaves
    // the code out of its answer.
    if (const SimUser *admin = state.userByUsername(QStringLiteral("admin")))
        claims[admin->id] = {{1, QString()}, {2, QStringLiteral("KAVREL-LV2-ADMIN")}, {3, QStringLiteral("KAVREL-LV3-ADMIN")}};
}

} // namespace kavrel::sim
