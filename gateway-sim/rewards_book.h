#pragma once

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

namespace kavrel::sim {

class MediaStore;
class SimState;

/// One change of a user's points.
struct PointsEvent
{
    QString label;
    int delta = 0;
    QDateTime at; ///< UTC
};

/// One day's check-in and the quota it gave.
struct CheckInEntry
{
    QDate date; ///< the user's local calendar day
    int generate = 0;
    int edit = 0;
};

/// One daily image draw.
struct DrawEntry
{
    QDate date; ///< the user's local calendar day
    QString imageUrl; ///< empty when the draw has no picture
    QString rarity;
    int score = 0;
    QString qualityModeLabel;
    QString imageModeLabel;
};

/// One level and its reward, as the gateway is configured.
struct LevelRule
{
    int level = 0;
    int minPoints = 0;
    QString badgeName;
    QString badgeColor; ///< as sent: some with "#", some without
    int generateBonus = 0;
    int editBonus = 0;
};

/// The points events, check-ins, draws and level claims of every user, kept in memory for the life
/// of the process (like the images). Users' points, levels, quota and retention live in SimState.
class RewardsBook final
{
public:
    /// The six levels, lowest first.
    [[nodiscard]] static const QList<LevelRule> &levels();
    /// The level `points` reach (0 below the first).
    [[nodiscard]] static int levelFor(int points);

    /// The demo account's two events of today, three earlier draws and LV1 claimed with a code; the
    /// administrator's LV1 (without a code) to LV3 claimed.
    void seed(const SimState &state, MediaStore &media);

    QHash<QString, QList<PointsEvent>> events;      ///< by user id, oldest first
    QHash<QString, QList<CheckInEntry>> checkIns;   ///< by user id, oldest first
    QHash<QString, QList<DrawEntry>> draws;         ///< by user id, oldest first
    QHash<QString, QMap<int, QString>> claims;      ///< by user id: level -> code (empty: none)
    /// Owns the timers of answers held back, so that none fires after the gateway is gone.
    QObject pendingAnswers;
};

} // namespace kavrel::sim

namespace kavrel::sim {

/// The theme of a daily draw, picked by `hash` from twenty themes.
[[nodiscard]] QString drawTheme(quint64 hash);
/// Draws the picture of a theme (1024 × 1024 PNG) into `media`; returns its "/files/images/…" path.
QString drawDailyPicture(MediaStore &media, const QString &ownerId, const QString &theme);
/// The rarity of a score: R below 70, SR to 84, SSR to 94, UR from 95.
[[nodiscard]] QString rarityFor(int score);

} // namespace kavrel::sim
