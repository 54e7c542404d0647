// The local gateway's points, check-in, daily draw and level rewards over the wire: the day follows
// the offset each request carries (midnight crossed at three offsets), a second check-in or draw the
// same day is refused, and a claimed level's code registers a new account.

#include "gateway_sim.h"
#include "sim_browser.h"

#include <QImage>
#include <QJsonArray>
#include <QTest>

#include <memory>

using namespace kavrel::sim;
using kavrel::test::Answer;
using kavrel::test::Browser;

namespace {

// GET requests carry the day's offset in the query, in minutes east of UTC: 480 is eight hours
// ahead, -300 five hours behind. The "?" is added unconditionally, so `path` must not have a query
// of its own.
QString withOffset(const QString &path, int offset)
{
    return path + QStringLiteral("?timezone=X&timezone_offset_minutes=%1").arg(offset);
}

// The same two fields as withOffset(), for POST requests, which carry them in the JSON body.
QJsonObject offsetBody(int offset)
{
    return {{"timezone", "X"}, {"timezone_offset_minutes", offset}};
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and data row, so each starts from
// a new gateway and a newly signed-in demo user. Points, draws and claims made by one test
// therefore never reach the next.
class RewardsRoutesTest final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<GatewaySim> m_sim;
    std::unique_ptr<Browser> m_demo;

    /// Moves the gateway's clock to one minute before the next local midnight at `offset`.
    void toLastMinuteOfDay(int offset)
    {
        // Adding the offset to a UTC time makes date() and time() read as the local wall clock,
        // although the value is still labelled UTC. At offset 480, 20:00 UTC becomes 04:00 of the
        // next day.
        const QDateTime local = QDateTime::currentDateTimeUtc().addSecs(qint64(offset) * 60);
        // Midnight gets the same UTC label, so secsTo() compares two values shifted alike and the
        // time zone of the test machine plays no part.
        const QDateTime midnight(local.date().addDays(1), QTime(0, 0), Qt::UTC);
        // From 04:00 the next midnight is 72000 s away, so the clock moves 71940 s and stands at
        // 23:59 local. The distance is measured from the real clock, so this expects a gateway
        // whose clock has not been moved yet.
        m_sim->advanceClock(std::chrono::seconds(local.secsTo(midnight) - 60));
    }

private Q_SLOTS:
    void init()
    {
        m_sim = std::make_unique<GatewaySim>();
        // A failure here or at the sign-in ends init(), and Qt Test then skips the test function
        // instead of running it without a gateway or a session.
        QVERIFY(m_sim->listen());
        m_demo = std::make_unique<Browser>(m_sim->origin());
        QVERIFY(m_demo->signIn("demo", "Kavrel-demo-1"));
    }

    void cleanup()
    {
        // The browser talks to the gateway, so it is destroyed first.
        m_demo.reset();
        m_sim.reset();
    }

    void dayEndsAtLocalMidnight_data()
    {
        // Local midnight is 16:00 UTC in the first row and 05:00 UTC in the last, so a reset tied
        // to the UTC date would satisfy only the middle row.
        QTest::addColumn<int>("offset");
        QTest::newRow("UTC+8") << 480;
        QTest::newRow("UTC") << 0;
        QTest::newRow("UTC-5") << -300;
    }

    void dayEndsAtLocalMidnight()
    {
        QFETCH(int, offset);
        toLastMinuteOfDay(offset);
        // Read before any check-in: the later +5 and +10 are measured from this balance, whatever
        // points the demo user starts with.
        const int pointsBefore = m_demo->get(withOffset("/api/me/points", offset)).json().value("points").toInt();

        const Answer first = m_demo->post("/api/me/check-in", offsetBody(offset));
        QCOMPARE(first.status, 200);
        const QJsonObject reward = first.json().value("checkin").toObject().value("today_reward").toObject();
        // The quota reward may vary within a range, so only its bounds are checked here and the
        // object is kept to compare with the later GET. The points for a check-in are a fixed 5.
        QVERIFY(reward.value("generate").toInt() >= 5 && reward.value("generate").toInt() <= 10);
        QVERIFY(reward.value("edit").toInt() >= 2 && reward.value("edit").toInt() <= 5);
        QCOMPARE(first.json().value("user").toObject().value("points").toInt(), pointsBefore + 5);
        // The refusal must also leave the balance alone; an extra reward here would break the +10
        // at the end of the test.
        const Answer again = m_demo->post("/api/me/check-in", offsetBody(offset));
        QCOMPARE(again.status, 409);
        QCOMPARE(again.json().value("detail").toString(), QString("今天已经签到过了。"));
        // The draw has its own once-a-day limit, untouched by the check-in above, and adds no
        // points: the two check-ins alone account for the final balance.
        QCOMPARE(m_demo->post("/api/me/daily-image-draw", offsetBody(offset)).status, 200);
        QCOMPARE(m_demo->post("/api/me/daily-image-draw", offsetBody(offset)).json().value("detail").toString(),
                 QString("今天已经抽过了。"));

        const QJsonObject status = m_demo->get(withOffset("/api/me/check-in", offset)).json();
        QCOMPARE(status.value("signed_today").toBool(), true);
        QCOMPARE(status.value("today_reward").toObject(), reward);
        QCOMPARE(status.value("timezone_mode").toString(), QString("local"));
        // The next reset is the coming local midnight, two minutes from now at most.
        const QDateTime reset = QDateTime::fromString(status.value("next_reset_at").toString(), Qt::ISODate);
        // The reset is normalised to UTC before shifting, so the check holds whatever offset the
        // timestamp is written with. For 480, 16:00 UTC plus 8 h reads 00:00.
        const QDateTime local = reset.toUTC().addSecs(qint64(offset) * 60);
        QCOMPARE(local.time(), QTime(0, 0));

        m_sim->advanceClock(std::chrono::seconds(120)); // past local midnight
        // Read before the new day's first POST, so the flags have to roll over with the clock
        // alone and not as a side effect of the next check-in.
        QCOMPARE(m_demo->get(withOffset("/api/me/check-in", offset)).json().value("signed_today").toBool(), false);
        const QJsonObject draw = m_demo->get(withOffset("/api/me/daily-image-draw", offset)).json();
        QCOMPARE(draw.value("drawn_today").toBool(), false);
        QCOMPARE(draw.value("can_draw").toBool(), true);
        QCOMPARE(m_demo->post("/api/me/check-in", offsetBody(offset)).status, 200);
        const QJsonObject points = m_demo->get(withOffset("/api/me/points", offset)).json();
        // Yesterday's check-in has left the day's figures (a delta of 5 and one event) but still
        // counts in the balance, which is now two check-ins above the start.
        QCOMPARE(points.value("today_delta").toInt(), 5);
        QCOMPARE(points.value("today_events").toArray().size(), 1);
        QCOMPARE(points.value("points").toInt(), pointsBefore + 10);
    }

    void drawAnswersItsStatusAndPicture()
    {
        const QJsonObject before = m_demo->get(withOffset("/api/me/daily-image-draw", 0)).json();
        // The demo user starts with three past draws, so the new one must bring the list to four.
        QCOMPARE(before.value("recent_draws").toArray().size(), 3);
        const Answer answer = m_demo->post("/api/me/daily-image-draw", offsetBody(0));
        QCOMPARE(answer.status, 200);
        const QJsonObject draw = answer.json().value("draw").toObject();
        const QJsonObject status = answer.json().value("status").toObject();
        QCOMPARE(status.value("drawn_today").toBool(), true);
        // The answer's status must already include the draw just made, not the state before it.
        QCOMPARE(status.value("today_draw").toObject(), draw);
        QCOMPARE(status.value("recent_draws").toArray().size(), 4);
        const int score = draw.value("quality_score").toInt();
        // The score is not known in advance, so the expected rarity is derived from the answer
        // itself. The lower bounds are inclusive and tested from the top: 95 is UR, 94 and 85 are
        // SSR, 84 and 70 are SR, 69 is R.
        const QString rarity = score >= 95 ? "UR" : score >= 85 ? "SSR" : score >= 70 ? "SR" : "R";
        QCOMPARE(draw.value("rarity").toString(), rarity);
        const Answer picture = m_demo->get(draw.value("image_url").toString());
        QCOMPARE(picture.status, 200);
        QImage image;
        // Decoding the bytes proves that the URL leads to a real picture and not just to a 200
        // answer.
        QVERIFY(image.loadFromData(picture.body, "PNG"));
        QCOMPARE(image.size(), QSize(1024, 1024));
    }

    void claimedCodeRegistersAnAccount()
    {
        const QJsonObject list = m_demo->get("/api/me/level-rewards").json();
        QCOMPARE(list.value("level_info").toObject().value("label").toString(), QString("LV2"));
        const QJsonArray rewards = list.value("rewards").toArray();
        QCOMPARE(rewards.size(), 6);
        // Index n holds level n + 1. The demo user is at level 2, so level 1 is already claimed
        // and shows its code, level 2 can be claimed and level 3 is still locked.
        QCOMPARE(rewards.at(0).toObject().value("invitation_code").toString(), QString("KAVREL-LV1-DEMO"));
        QVERIFY(rewards.at(1).toObject().value("claimable").toBool());
        QVERIFY(!rewards.at(2).toObject().value("claimable").toBool());

        // Three different refusals come before the successful claim: a level not reached yet, a
        // level already claimed (409) and a level that does not exist (404).
        QCOMPARE(m_demo->post("/api/me/level-rewards/3/claim", {}).json().value("detail").toString(),
                 QString("该等级奖励尚未解锁。"));
        QCOMPARE(m_demo->post("/api/me/level-rewards/1/claim", {}).status, 409);
        QCOMPARE(m_demo->post("/api/me/level-rewards/9/claim", {}).status, 404);
        // Missing keys read as empty objects and finally as 0, so a summary absent from both
        // answers fails the +20 comparison below instead of passing unnoticed.
        const auto retentionTotal = [](const QJsonObject &user) {
            return user.value("history_retention_quota_summary").toObject().value("generate").toObject().value("total").toInt();
        };
        const int totalBefore = retentionTotal(m_demo->get("/api/auth/me").json());
        const Answer claimed = m_demo->post("/api/me/level-rewards/2/claim", {});
        QCOMPARE(claimed.status, 200);
        const QString code = claimed.json().value("invitation_code").toString();
        // The claim has two effects, both checked here: its code joins the gateway's valid
        // invitation codes, and the user returned with it has a retention total 20 higher.
        QVERIFY(m_sim->invitationCodes().contains(code));
        QCOMPARE(retentionTotal(claimed.json().value("user").toObject()), totalBefore + 20);
        QCOMPARE(m_demo->post("/api/me/level-rewards/2/claim", {}).status, 409);
        // The count goes by route template and includes refusals: the posts for levels 3, 1, 9, 2
        // and 2 again make five.
        QCOMPARE(m_sim->requestCount("POST", "/api/me/level-rewards/{level}/claim"), 5);

        m_sim->setRegistrationPolicy(true, false, true);
        Browser newcomer(m_sim->origin());
        const Answer registered = newcomer.post("/api/auth/register", {{"username", "newcomer"},
                                                                       {"display_name", "新来的"},
                                                                       {"invitation_code", code},
                                                                       {"password", "Newcomer-pass-1"}});
        QCOMPARE(registered.status, 200);
        // A code is good for one account: registering takes it out of the gateway's list.
        QVERIFY(!m_sim->invitationCodes().contains(code));
    }

    void adminStartsWithThreeClaims()
    {
        Browser admin(m_sim->origin());
        QVERIFY(admin.signIn("admin", "Kavrel-admin-1"));
        const QJsonArray rewards = admin.get("/api/me/level-rewards").json().value("rewards").toArray();
        QCOMPARE(rewards.at(0).toObject().value("claimed").toBool(), true);
        // For the admin a claimed level has no code key at all, unlike the demo user's level 1, so
        // `claimed` alone does not promise a code.
        QVERIFY(!rewards.at(0).toObject().contains("invitation_code"));
        QCOMPARE(rewards.at(2).toObject().value("claimed").toBool(), true);
        // Index 3 is level 4, the first one after the admin's claims. Those claims must not show
        // up among today's point events either.
        QCOMPARE(rewards.at(3).toObject().value("claimable").toBool(), true);
        QCOMPARE(admin.get("/api/me/points").json().value("today_events").toArray().size(), 0);
    }
};

// The guiless main creates only a QCoreApplication, which is enough because QImage decodes without
// a GUI application. The .moc include below is needed because the Q_OBJECT class is defined in
// this .cpp file.
QTEST_GUILESS_MAIN(RewardsRoutesTest)
#include "tst_rewards_routes.moc"
