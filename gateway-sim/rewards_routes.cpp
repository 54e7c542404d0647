// Points, the daily check-in, the daily image draw and level rewards. The day is the user's local
// calendar day, from the "timezone_offset_minutes" each request carries (query or JSON body), and
// every reward is deterministic: it follows from a hash of the user and the day.

#include "image_faults.h"
#include "media_store.h"
#include "rewards_book.h"
#include "route_families.h"
#include "route_table.h"
#include "sim_logging.h"
#include "sim_state.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <memory>

namespace kavrel::sim {

namespace {

constexpr int kCheckInPoints = 5;
constexpr int kRecentDraws = 10;
constexpr int kMaxOffsetMinutes = 14 * 60;

/// The user's calendar: the offset the request gave and today's local date.
struct LocalDay
{
    int offsetMinutes = 0;
    QDate today;
    QString nextResetAt; ///< the next local midnight as a UTC time stamp
};

LocalDay localDay(const SimState &state, const SimRequest &request)
{
    // The offset counts minutes east of UTC. Text that is missing or not a whole number ends up as
    // 0 below, so such a request is answered by the UTC calendar.
    QString text = request.query.queryItemValue(QStringLiteral("timezone_offset_minutes"), QUrl::FullyDecoded);
    if (request.method == "POST") {
        // For a POST the body replaces the query value even when it lacks the field: a body that
        // is no JSON object gives an empty text, and so offset 0.
        const QJsonValue field =
            QJsonDocument::fromJson(request.body).object().value(QStringLiteral("timezone_offset_minutes"));
        // Clients may send the offset as a JSON number or as a string. A number with a fraction
        // becomes 0, because toInt() falls back to its default for it.
        text = field.isDouble() ? QString::number(field.toInt()) : field.toString();
    }
    LocalDay day;
    // Offsets beyond fourteen hours either way are cut to that bound, so 900 counts as 840.
    day.offsetMinutes = std::clamp(text.trimmed().toInt(), -kMaxOffsetMinutes, kMaxOffsetMinutes);
    const QDateTime local = state.now().addSecs(qint64(day.offsetMinutes) * 60);
    day.today = local.date();
    // Local midnight is written as if it were UTC and then moved back by the offset. With offset
    // 480 at 20:00 UTC on 5 March, the local time is 04:00 on 6 March, so today is the 6th; the
    // next local midnight, 7 March 00:00, becomes 6 March 16:00 UTC.
    const QDateTime reset = QDateTime(day.today.addDays(1), QTime(0, 0), Qt::UTC).addSecs(-qint64(day.offsetMinutes) * 60);
    day.nextResetAt = reset.toString(Qt::ISODate);
    return day;
}

QJsonObject withDay(QJsonObject body, const LocalDay &day)
{
    body.insert(QStringLiteral("timezone_mode"), QStringLiteral("local"));
    body.insert(QStringLiteral("next_reset_at"), day.nextResetAt);
    return body;
}

// Gives the same number for the same user, day and purpose, so results can be repeated after a
// restart. The purpose keeps the check-in and the draw of one day from sharing a hash.
quint64 dayHash(const QString &userId, const QDate &date, const char *purpose)
{
    const QByteArray digest = QCryptographicHash::hash(
        (userId + u'|' + date.toString(Qt::ISODate) + u'|' + QLatin1String(purpose)).toUtf8(),
        QCryptographicHash::Sha256);
    quint64 value = 0;
    // Packs the first eight digest bytes, most significant first. Without the quint8 cast, a byte
    // above 127 could be sign-extended where char is signed and overwrite the higher bits with
    // ones.
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | quint8(digest.at(i));
    return value;
}

// --- points -------------------------------------------------------------------------------------

QJsonArray rules()
{
    const auto rule = [](const char *label, const char *description, int delta) {
        return QJsonObject{{QStringLiteral("label"), QString::fromUtf8(label)},
                           {QStringLiteral("description"), QString::fromUtf8(description)},
                           {QStringLiteral("points_delta"), delta}};
    };
    // These amounts are for display; addPoints() takes its delta from the caller. The 5 for the
    // check-in has to be kept equal to kCheckInPoints by hand.
    return {rule("每日签到", "每天签到一次", 5), rule("发布作品到画廊", "作品通过审核并公开展示", 10),
            rule("作品被点赞", "每收到一个赞", 1), rule("作品被收藏", "每被收藏一次", 2),
            rule("发表评论", "在画廊作品下发表评论", 1), rule("违规内容被移除", "发布的内容因违规被移除", -20)};
}

void addPoints(SimState &state, RewardsBook &book, const QString &userId, const QString &label, int delta)
{
    // The pointer is used without a null check, so the caller must pass the id of an existing
    // user.
    SimUser *user = state.userForUpdate(userId);
    user->points += delta;
    // The level is worked out anew from the total, so a negative delta can lower it: 55 points
    // less 20 leaves 35, which is below the first bound and gives level 0.
    user->level = RewardsBook::levelFor(user->points);
    // Appending keeps the list oldest first, the order in which points() reports the day's events.
    book.events[userId].append({label, delta, state.now()});
}

SimResponse points(const SimState &state, const RewardsBook &book, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const LocalDay day = localDay(state, request);
    QJsonArray events;
    int todayDelta = 0;
    for (const PointsEvent &event : book.events.value(user->id)) {
        // The UTC time stamp is shifted by the request's offset before its date is compared. An
        // event at 23:30 UTC on 5 March belongs to 6 March for a user at offset 60, so the same
        // event may fall on different days for different offsets.
        if (event.at.addSecs(qint64(day.offsetMinutes) * 60).date() != day.today)
            continue;
        todayDelta += event.delta;
        events.append(QJsonObject{{QStringLiteral("label"), event.label},
                                  {QStringLiteral("points_delta"), event.delta},
                                  {QStringLiteral("created_at"), event.at.toString(Qt::ISODate)}});
    }
    return jsonResponse(withDay(QJsonObject{{QStringLiteral("points"), user->points},
                                 {QStringLiteral("today_delta"), todayDelta},
                                 {QStringLiteral("today_events"), events},
                                 {QStringLiteral("rules"), rules()}},
                                day));
}

// --- check-in -----------------------------------------------------------------------------------

std::optional<CheckInEntry> checkInOf(const RewardsBook &book, const QString &userId, const QDate &date)
{
    // The match is returned as a copy, so it stays valid when the user's list grows afterwards.
    for (const CheckInEntry &entry : book.checkIns.value(userId)) {
        if (entry.date == date)
            return entry;
    }
    return std::nullopt;
}

QJsonObject rewardJson(const std::optional<CheckInEntry> &entry)
{
    // Without a check-in both amounts are sent as 0, so the client finds the same two fields
    // either way.
    return {{QStringLiteral("generate"), entry ? entry->generate : 0}, {QStringLiteral("edit"), entry ? entry->edit : 0}};
}

SimResponse checkInStatus(const SimState &state, const RewardsBook &book, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const LocalDay day = localDay(state, request);
    const std::optional<CheckInEntry> entry = checkInOf(book, user->id, day.today);
    return jsonResponse(withDay(
        {{QStringLiteral("signed_today"), entry.has_value()}, {QStringLiteral("today_reward"), rewardJson(entry)}},
        day));
}

SimResponse checkIn(SimState &state, RewardsBook &book, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const LocalDay day = localDay(state, request);
    // Tested before anything is changed, so a repeated check-in on the same local day adds neither
    // quota nor points.
    if (checkInOf(book, user->id, day.today))
        return errorResponse(409, QStringLiteral("今天已经签到过了。"));
    const quint64 hash = dayHash(user->id, day.today, "check-in");
    // Gives 5 to 10 generations and 2 to 5 edits. The edit amount uses the hash shifted by 16
    // bits, so that it does not simply follow the other one. Remainders of 4 and 1 give 9
    // generations and 3 edits.
    const CheckInEntry entry{day.today, 5 + int(hash % 6), 2 + int((hash >> 16) % 4)};
    book.checkIns[user->id].append(entry);
    SimUser *changed = state.userForUpdate(user->id);
    // The reward raises the totals of the quota and leaves the rest of it as it is.
    changed->quota.generate.total += entry.generate;
    changed->quota.edit.total += entry.edit;
    addPoints(state, book, user->id, QStringLiteral("每日签到"), kCheckInPoints);
    qCInfo(lcSim) << "check-in:" << user->username << entry.generate << entry.edit;
    // The record is built from a fresh lookup after the quota and the points have been updated, so
    // the answer reflects this check-in.
    return jsonResponse(withDay({{QStringLiteral("user"), state.userRecord(*state.user(user->id))},
                                 {QStringLiteral("checkin"),
                                  QJsonObject{{QStringLiteral("date"), day.today.toString(Qt::ISODate)},
                                              {QStringLiteral("today_reward"), rewardJson(entry)}}}},
                                day));
}

// --- daily draw ---------------------------------------------------------------------------------

QJsonObject drawJson(const DrawEntry &draw)
{
    return {{QStringLiteral("image_url"), draw.imageUrl},
            {QStringLiteral("rarity"), draw.rarity},
            {QStringLiteral("quality_score"), draw.score},
            {QStringLiteral("quality_mode_label"), draw.qualityModeLabel},
            {QStringLiteral("image_mode_label"), draw.imageModeLabel},
            {QStringLiteral("draw_date"), draw.date.toString(Qt::ISODate)}};
}

QJsonObject drawStatus(const RewardsBook &book, const QString &userId, const LocalDay &day)
{
    const QList<DrawEntry> all = book.draws.value(userId);
    QJsonObject today;
    QJsonArray recent;
    // Walks from the newest draw to the oldest, so the recent list starts with the latest. The
    // loop goes on after the tenth entry because today's draw is looked for in the whole list:
    // with 12 draws, 10 are listed and all 12 are compared.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->date == day.today)
            today = drawJson(*it);
        if (recent.size() < kRecentDraws)
            recent.append(drawJson(*it));
    }
    // An empty object stands for no draw today. This works because drawJson() fills in its keys
    // even for a draw without a picture, so a found draw is never empty.
    return withDay({{QStringLiteral("drawn_today"), !today.isEmpty()},
                    {QStringLiteral("can_draw"), today.isEmpty()},
                    {QStringLiteral("today_draw"), today},
                    {QStringLiteral("recent_draws"), recent}},
                   day);
}

SimResponse drawStatusRoute(const SimState &state, const RewardsBook &book, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    return jsonResponse(drawStatus(book, user->id, localDay(state, request)));
}

SimResponse draw(const SimState &state, RewardsBook &book, MediaStore &media, const ImageFaults &faults,
                 const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const LocalDay day = localDay(state, request);
    // Goes by the local date stored with each draw, so a refusal happens before any picture is
    // rendered or stored.
    for (const DrawEntry &earlier : book.draws.value(user->id)) {
        if (earlier.date == day.today)
            return errorResponse(409, QStringLiteral("今天已经抽过了。"));
    }
    // Recorded at once, so that a second draw arriving while this one is drawn is refused.
    const quint64 hash = dayHash(user->id, day.today, "draw");
    // The remainder of 101 gives scores from 0 to 100, both included. A hash of 247 would give 45,
    // which rarityFor() turns into R.
    const int score = int(hash % 101);
    static const QStringList qualities{QStringLiteral("Auto"), QStringLiteral("高清"), QStringLiteral("标准")};
    // Theme and quality label come from the same hash shifted by 8 and 24 bits, so one user and
    // day lead to the same score, theme and label again.
    const QString theme = drawTheme(hash >> 8);
    DrawEntry entry{day.today, drawDailyPicture(media, user->id, theme), rarityFor(score), score,
                    qualities.at(int((hash >> 24) % 3)),
                    user->imageMode == QLatin1String("vip") ? QStringLiteral("VIP") : QStringLiteral("一般")};
    book.draws[user->id].append(entry);
    qCInfo(lcSim) << "daily draw:" << user->username << entry.rarity << score << theme;
    // Built after the entry is recorded, so the status in it already says that today's draw is
    // done. It is also built before the delay, so a late answer shows the book as it was at the
    // time of the draw.
    const SimResponse answer = jsonResponse(QJsonObject
        {{QStringLiteral("status"), drawStatus(book, user->id, day)}, {QStringLiteral("draw"), drawJson(entry)}});
    // Without a configured work time the answer goes out directly and no timer is needed.
    if (faults.workTime.count() <= 0)
        return answer;
    // Drawing takes as long as image work does, so that the summoning shows.
    auto later = std::make_shared<LaterAnswer>();
    // The picture is already stored by now; the timer holds back the answer alone. The lambda
    // keeps its own share of the LaterAnswer alive until it fires, and the context object cancels
    // the call if the book is destroyed first.
    QTimer::singleShot(faults.workTime, &book.pendingAnswers, [later, answer] { later->complete(answer); });
    return laterResponse(later);
}

// --- level rewards ------------------------------------------------------------------------------

QString newInvitationCode(const QString &userId, int level, int attempt)
{
    // The attempt number is part of the hashed text, so a new attempt yields a different digest
    // while the same three inputs yield the same code again.
    const QByteArray digest = QCryptographicHash::hash(
        QStringLiteral("%1|%2|%3").arg(userId).arg(level).arg(attempt).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("KAVREL-LV%1-%2").arg(level).arg(QString::fromLatin1(digest.toHex().left(6).toUpper()));
}

SimResponse levelRewards(const SimState &state, const RewardsBook &book, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    const QMap<int, QString> claimed = book.claims.value(user->id);
    QJsonArray rewards;
    for (const LevelRule &rule : RewardsBook::levels()) {
        // A level is claimable when its points are reached and it has not been claimed. With 320
        // points and level 1 claimed, levels 2 and 3 are claimable and level 4, at 600, is not.
        QJsonObject reward{{QStringLiteral("level"), rule.level},
                           {QStringLiteral("badge_name"), rule.badgeName},
                           {QStringLiteral("badge_color"), rule.badgeColor},
                           {QStringLiteral("min_points"), rule.minPoints},
                           {QStringLiteral("generate_retention_bonus"), rule.generateBonus},
                           {QStringLiteral("edit_retention_bonus"), rule.editBonus},
                           {QStringLiteral("claimed"), claimed.contains(rule.level)},
                           {QStringLiteral("claimable"), !claimed.contains(rule.level) && user->points >= rule.minPoints}};
        // value() gives an empty string both for an unclaimed level and for one claimed without a
        // code, so the field is left out in either case.
        if (!claimed.value(rule.level).isEmpty())
            reward.insert(QStringLiteral("invitation_code"), claimed.value(rule.level));
        rewards.append(reward);
    }
    const QJsonObject levelInfo = state.userRecord(*user).value(QStringLiteral("level_info")).toObject();
    QJsonObject level = levelInfo;
    level.insert(QStringLiteral("points"), user->points);
    return jsonResponse(QJsonObject{{QStringLiteral("level_info"), level},
                                    {QStringLiteral("points"), user->points},
                                    {QStringLiteral("rewards"), rewards}});
}

SimResponse claim(SimState &state, RewardsBook &book, const SimRequest &request)
{
    const SimUser *user = sessionUser(request, state);
    if (!user)
        return notAuthenticated();
    bool ok = false;
    const int level = request.pathParams.value(QStringLiteral("level")).toInt(&ok);
    const auto rule = std::find_if(RewardsBook::levels().cbegin(), RewardsBook::levels().cend(),
                                   [level](const LevelRule &r) { return r.level == level; });
    // This must come before the rule is dereferenced further down. Text that is not a number and a
    // number without a rule, such as 7, both end in the 404.
    if (!ok || rule == RewardsBook::levels().cend())
        return errorResponse(404, QStringLiteral("等级奖励不存在。"));
    // Comes before the points test, so a level claimed earlier is reported as claimed even if the
    // user's points have since dropped below its bound.
    if (book.claims.value(user->id).contains(level))
        return errorResponse(409, QStringLiteral("该等级奖励已领取。"));
    // The points are a threshold and not a price: a claim takes nothing from the balance, so
    // several levels can be claimed with the same points.
    if (user->points < rule->minPoints)
        return errorResponse(400, QStringLiteral("该等级奖励尚未解锁。"));
    QString code;
    // The empty code makes the first round run. Further rounds follow while the state still lists
    // the generated code as available, so one open invitation is not handed out twice.
    for (int attempt = 0; code.isEmpty() || state.invitationAvailable(code); ++attempt)
        code = newInvitationCode(user->id, level, attempt);
    // Registers the code with the state as well as storing it in the claims, which serve to
    // display it and to refuse a second claim.
    state.addInvitation(code);
    book.claims[user->id].insert(level, code);
    SimUser *changed = state.userForUpdate(user->id);
    // Bonuses of separate levels add up: claiming levels 1 and 2 raises the generate retention by
    // 10 + 20 = 30 and the edit retention by 5 + 10 = 15.
    changed->retention.generate.total += rule->generateBonus;
    changed->retention.edit.total += rule->editBonus;
    qCInfo(lcSim) << "level reward claimed:" << user->username << level;
    return jsonResponse(QJsonObject{{QStringLiteral("level"), level},
                                    {QStringLiteral("invitation_code"), code},
                                    {QStringLiteral("user"), state.userRecord(*changed)}});
}

} // namespace

void addRewardsRoutes(RouteTable &routes, SimState &state, MediaStore &media, RewardsBook &book,
                      const ImageFaults &faults)
{
    // The handlers capture plain pointers and own nothing, so the state, the book, the media store
    // and the faults must outlive the routes. Because the faults are read through the pointer at
    // each draw, a work time changed later applies to the next draw.
    SimState *s = &state;
    RewardsBook *b = &book;
    MediaStore *m = &media;
    const ImageFaults *f = &faults;
    routes.add("GET", QStringLiteral("/api/me/points"), [s, b](const SimRequest &r) { return points(*s, *b, r); });
    routes.add("GET", QStringLiteral("/api/me/check-in"), [s, b](const SimRequest &r) { return checkInStatus(*s, *b, r); });
    routes.add("POST", QStringLiteral("/api/me/check-in"), [s, b](const SimRequest &r) { return checkIn(*s, *b, r); });
    routes.add("GET", QStringLiteral("/api/me/daily-image-draw"),
               [s, b](const SimRequest &r) { return drawStatusRoute(*s, *b, r); });
    routes.add("POST", QStringLiteral("/api/me/daily-image-draw"),
               [s, b, m, f](const SimRequest &r) { return draw(*s, *b, *m, *f, r); });
    routes.add("GET", QStringLiteral("/api/me/level-rewards"),
               [s, b](const SimRequest &r) { return levelRewards(*s, *b, r); });
    routes.add("POST", QStringLiteral("/api/me/level-rewards/{level}/claim"),
               [s, b](const SimRequest &r) { return claim(*s, *b, r); });
}

} // namespace kavrel::sim
