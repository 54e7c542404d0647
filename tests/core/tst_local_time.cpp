/*
 * Checks how times from JSON answers are turned into local text, how daily reset hints are worded
 * and which time-zone fields go into a request body. Each test is driven by a table whose rows
 * carry inputs and expected text. With the exception of the fallback test, which fixes one zone
 * itself, the rows also name a zone. The zone is process-wide state, so a test body switches it
 * before it parses a local time or calls the code under test. The value of TZ found at the start
 * is kept and put back at the end.
 */
#include "json_body.h"
#include "local_time_format.h"
#include "timezone_reset_hint.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <ctime>

using namespace kavrel;
using namespace Qt::Literals::StringLiterals;

namespace {

// POSIX zone strings: they need no time-zone database and behave the same on every machine.
constexpr const char *kChina = "CST-8";                       // UTC+8
// POSIX counts the offset westward, so the sign is the reverse of the usual notation: IST-5:30 is
// five and a half hours ahead of UTC.
constexpr const char *kIndia = "IST-5:30";                    // UTC+5:30
constexpr const char *kEastern = "EST5";                      // UTC-5
// The rule part reads month.week.weekday: summer time starts on the second Sunday of March and
// ends on the first Sunday of November.
constexpr const char *kEasternDst = "EST5EDT,M3.2.0,M11.1.0"; // UTC-5, summer UTC-4 from 2024-03-10

// Switches the zone of the whole process. The setting outlives the test row, so a test that
// depends on local time has to call this first.
void useZone(const QByteArray &zone)
{
    qputenv("TZ", zone);
#ifdef Q_OS_WIN
    // Changing the variable alone may not be enough: the C library keeps zone data it has already
    // read until it is told to read TZ again.
    _tzset();
#else
    tzset();
#endif
}

// Turns test data into one JSON value of whatever type. Empty text stands for a field that is
// absent, which differs from the JSON text null.
QJsonValue json(const QByteArray &text)
{
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error;
    // The brackets let a bare scalar such as 8 or null go through the document parser as an array
    // of one element, taken out again below.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test data: %s", text.constData());
    return doc.array().at(0);
}

// Builds a UTC instant from text without a zone, independent of the zone in force while the tables
// are filled.
QDateTime utc(const QString &iso)
{
    QDateTime at = QDateTime::fromString(iso, Qt::ISODate);
    // Relabels the clock reading instead of converting it: 12:00 stays 12:00 and becomes 12:00Z. A
    // conversion with toUTC() at UTC+8 would give 04:00Z.
    at.setTimeSpec(Qt::UTC);
    return at;
}

} // namespace

// Qt Test runs the private slots in declaration order, and a slot ending in _data fills the table
// for the slot of the same name. The zone switch check therefore comes before the tests that build
// on it.
class TestLocalTime final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void zoneSwitchTakesEffect_data();
    void zoneSwitchTakesEffect();
    void formatLocalTime_data();
    void formatLocalTime();
    void formatLocalTimeFallback_data();
    void formatLocalTimeFallback();
    void resetHintFromResponse_data();
    void resetHintFromResponse();
    void utcMidnightLocalResetHint_data();
    void utcMidnightLocalResetHint();
    void timezoneParameters_data();
    void timezoneParameters();

private:
    QByteArray m_savedZone;
    // Tells an unset TZ from one set to an empty string, which the saved bytes alone do not show
    // clearly.
    bool m_hadZone = false;
};

void TestLocalTime::initTestCase()
{
    m_hadZone = qEnvironmentVariableIsSet("TZ");
    m_savedZone = qgetenv("TZ");
}

void TestLocalTime::cleanupTestCase()
{
    // An unset variable is removed again, not set to empty, because POSIX systems commonly read an
    // empty TZ as UTC and an absent one as the system zone.
    if (m_hadZone)
        useZone(m_savedZone);
    else
        qunsetenv("TZ");
}

// Everything below relies on Qt following a zone change made inside the running process.
void TestLocalTime::zoneSwitchTakesEffect_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<int>("offsetSeconds");

    QTest::newRow("UTC+8") << QByteArray(kChina) << 8 * 3600;
    QTest::newRow("UTC+5:30") << QByteArray(kIndia) << 5 * 3600 + 30 * 60;
    QTest::newRow("UTC-5") << QByteArray(kEastern) << -5 * 3600;
}

void TestLocalTime::zoneSwitchTakesEffect()
{
    QFETCH(QByteArray, zone);
    QFETCH(int, offsetSeconds);

    useZone(zone);
    const QDateTime instant = utc(u"2024-03-07T12:00:00"_s);
    // The instant is fixed in UTC, so only the zone can change the result. For UTC+5:30 the offset
    // is 19800 seconds and the clock below shows 17:30.
    QCOMPARE(instant.toLocalTime().offsetFromUtc(), offsetSeconds);
    QCOMPARE(instant.toLocalTime().time(), QTime(12, 0).addSecs(offsetSeconds));
    // Holds on any day of the year because the zones in this table have no summer time. A zone
    // with daylight saving would give a result that depends on the date of the run.
    QCOMPARE(QDateTime::currentDateTime().offsetFromUtc(), offsetSeconds);
}

void TestLocalTime::formatLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    // Kept as text, not as a QDateTime, because the row's zone is not yet active while the table
    // is filled.
    QTest::addColumn<QString>("now"); // local
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("expected");

    const QString now = u"2024-03-07T12:00:00"_s;

    // UTC instants are shown at the local clock.
    QTest::newRow("previous UTC day is today at UTC+8")
        << QByteArray(kChina) << now << QByteArray(R"("2024-03-06T23:30:00Z")") << u"今天 07:30"_s;
    QTest::newRow("offset +00:00 with microseconds")
        << QByteArray(kChina) << now << QByteArray(R"("2024-03-06T23:30:00.123456+00:00")")
        << u"今天 07:30"_s;
    QTest::newRow("lower-case z") << QByteArray(kChina) << now << QByteArray(R"("2024-03-06t23:30z")")
                                  << u"今天 07:30"_s;
    // Seconds are dropped, not rounded: 15:59:59Z is 23:59:59 at UTC+8 and shows as 23:59, still
    // on the 6th.
    QTest::newRow("last minute of yesterday")
        << QByteArray(kChina) << now << QByteArray(R"("2024-03-06T15:59:59Z")") << u"昨天 23:59"_s;
    // 16:00Z on the 5th is 00:00 on the 6th at UTC+8, so the first minute of the local day counts
    // as yesterday. One minute less, in the next row, falls back to the month-day form.
    QTest::newRow("first minute of yesterday")
        << QByteArray(kChina) << now << QByteArray(R"("2024-03-05T16:00:00Z")") << u"昨天 00:00"_s;
    QTest::newRow("day before yesterday")
        << QByteArray(kChina) << now << QByteArray(R"("2024-03-05T15:59:00Z")") << u"03-05 23:59"_s;
    QTest::newRow("local midnight at UTC+5:30")
        << QByteArray(kIndia) << now << QByteArray(R"("2024-03-06T18:30:00Z")") << u"今天 00:00"_s;
    QTest::newRow("just before local midnight at UTC+5:30")
        << QByteArray(kIndia) << now << QByteArray(R"("2024-03-06T18:29:00Z")") << u"昨天 23:59"_s;
    // The year is taken after conversion: 03:00Z on 1 January minus five hours is 22:00 on 31
    // December 2023, which calls for the long form.
    QTest::newRow("UTC instant falls into last year at UTC-5")
        << QByteArray(kEastern) << now << QByteArray(R"("2024-01-01T03:00:00Z")") << u"2023-12-31 22:00"_s;

    // Explicit offsets.
    QTest::newRow("offset +05:30 seen at UTC+8")
        << QByteArray(kChina) << now << QByteArray(R"("2024-03-07T09:00:00+05:30")") << u"今天 11:30"_s;
    // An offset without a colon is accepted. 20:00 at -0500 is 01:00Z on the 7th, and adding 5:30
    // gives 06:30 that day.
    QTest::newRow("offset -0500 seen at UTC+5:30")
        << QByteArray(kIndia) << now << QByteArray(R"("2024-03-06T20:00:00-0500")") << u"今天 06:30"_s;

    // Without zone information the text already is local time.
    QTest::newRow("local time at UTC-5")
        << QByteArray(kEastern) << now << QByteArray(R"("2024-03-07T09:05")") << u"今天 09:05"_s;
    // A blank may replace the T, and the fraction is ignored. No shift is applied although the
    // zone is UTC+5:30.
    QTest::newRow("blank separator and seconds")
        << QByteArray(kIndia) << now << QByteArray(R"("2024-03-06 21:15:42.5")") << u"昨天 21:15"_s;
    QTest::newRow("date only is midnight")
        << QByteArray(kEastern) << now << QByteArray(R"("2024-03-07")") << u"今天 00:00"_s;

    // Calendar year decides between the short and the long form.
    QTest::newRow("January this year")
        << QByteArray(kChina) << now << QByteArray(R"("2024-01-15")") << u"01-15 00:00"_s;
    QTest::newRow("later this year") << QByteArray(kChina) << now << QByteArray(R"("2024-11-02T18:30:00")")
                                     << u"11-02 18:30"_s;
    // Future days have no word of their own; tomorrow gets the month-day form like any other day
    // of the current year.
    QTest::newRow("tomorrow") << QByteArray(kChina) << now << QByteArray(R"("2024-03-08T08:00:00")")
                              << u"03-08 08:00"_s;
    QTest::newRow("past year") << QByteArray(kChina) << now << QByteArray(R"("2023-12-31T23:59:00")")
                               << u"2023-12-31 23:59"_s;
    QTest::newRow("next year") << QByteArray(kChina) << now << QByteArray(R"("2025-01-01T00:00:00")")
                               << u"2025-01-01 00:00"_s;
    // The year is printed as a plain number, so 0999 becomes 999, while month and day keep two
    // digits.
    QTest::newRow("year not padded") << QByteArray(kChina) << now << QByteArray(R"("0999-05-01T07:08")")
                                     << u"999-05-01 07:08"_s;
    // The check for yesterday comes before the check of the year; otherwise this row would show
    // the long form with 2024.
    QTest::newRow("new year's day against 31 Dec")
        << QByteArray(kChina) << u"2025-01-01T00:10:00"_s << QByteArray(R"("2024-12-31T23:50:00")")
        << u"昨天 23:50"_s;

    // Yesterday is today's midnight minus exactly 24 hours: after the short spring-forward day
    // (2024-03-10 has 23 hours here) that instant lies on the 9th.
    QTest::newRow("after a 23-hour day, the short day")
        << QByteArray(kEasternDst) << u"2024-03-11T12:00:00"_s << QByteArray(R"("2024-03-10T12:00:00")")
        << u"03-10 12:00"_s;
    // Midnight on 03-11 is 04:00Z at UTC-4. 24 hours earlier is 04:00Z on 03-10, which at UTC-5 is
    // 23:00 on the 9th, so the 9th gets the word for yesterday and the 10th does not.
    QTest::newRow("after a 23-hour day, the day before")
        << QByteArray(kEasternDst) << u"2024-03-11T12:00:00"_s << QByteArray(R"("2024-03-09T23:30:00")")
        << u"昨天 23:30"_s;
    QTest::newRow("summer time offset") << QByteArray(kEasternDst) << u"2024-07-01T12:00:00"_s
                                        << QByteArray(R"("2024-07-01T12:00:00Z")") << u"今天 08:00"_s;
}

void TestLocalTime::formatLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, now);
    QFETCH(QByteArray, value);
    QFETCH(QString, expected);

    useZone(zone);
    // Parsed only after the zone switch, since text without an offset takes the zone in force at
    // that point.
    const QDateTime localNow = QDateTime::fromString(now, Qt::ISODate);
    QVERIFY(localNow.isValid());
    // The namespace has to be spelled out: inside the class the plain name finds the test slot,
    // not the function under test.
    QCOMPARE(kavrel::formatLocalTime(json(value), localNow), expected);
}

// Values that must not be read as a time. Near misses matter most here: a partly valid text has to
// be refused as a whole, not shown up to the point where parsing stopped.
void TestLocalTime::formatLocalTimeFallback_data()
{
    QTest::addColumn<QByteArray>("value");

    QTest::newRow("none") << QByteArray();
    QTest::newRow("null") << QByteArray("null");
    QTest::newRow("empty") << QByteArray(R"("")");
    QTest::newRow("words") << QByteArray(R"("yesterday")");
    // A number is refused even where it could pass for seconds since the epoch; only text is read
    // as a time.
    QTest::newRow("epoch number") << QByteArray("1709800000");
    QTest::newRow("no such day") << QByteArray(R"("2024-02-30")");
    QTest::newRow("no such hour") << QByteArray(R"("2024-03-07T25:00")");
    QTest::newRow("single-digit month") << QByteArray(R"("2024-3-7")");
    QTest::newRow("compact date") << QByteArray(R"("20240307")");
    QTest::newRow("zone without time") << QByteArray(R"("2024-03-07Z")");
    QTest::newRow("hour only") << QByteArray(R"("2024-03-07T18")");
    QTest::newRow("one-digit offset") << QByteArray(R"("2024-03-07T18:30:00+8")");
    QTest::newRow("short offset minutes") << QByteArray(R"("2024-03-07T18:30:00+08:0")");
    QTest::newRow("trailing junk") << QByteArray(R"("2024-03-07T18:30:00Zjunk")");
    QTest::newRow("dangling fraction") << QByteArray(R"("2024-03-07T18:30:00.")");
    QTest::newRow("object") << QByteArray(R"({"at":"2024-03-07"})");
}

void TestLocalTime::formatLocalTimeFallback()
{
    QFETCH(QByteArray, value);
    useZone(kChina);
    const QDateTime now = QDateTime::fromString(u"2024-03-07T12:00:00"_s, Qt::ISODate);
    QCOMPARE(kavrel::formatLocalTime(json(value), now), u"-"_s);
    QCOMPARE(kavrel::formatLocalTime(json(value), now, u"未知"_s), u"未知"_s);
    // Leaving out the current time is fine here because the fallback does not depend on the clock.
    QCOMPARE(kavrel::formatLocalTime(json(value)), u"-"_s);
}

void TestLocalTime::resetHintFromResponse_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("response");
    QTest::addColumn<QString>("expected");

    QTest::newRow("next_reset_at at UTC+8")
        << QByteArray(kChina) << QByteArray(R"({"next_reset_at":"2025-01-02T16:00:00Z"})")
        << u"下次重置：01-03 00:00"_s;
    QTest::newRow("next_reset_at at UTC-5")
        << QByteArray(kEastern) << QByteArray(R"({"next_reset_at":"2025-01-02T16:00:00Z"})")
        << u"下次重置：01-02 11:00"_s;
    // Blanks around the time are trimmed before parsing, and the second field name is used when
    // the first is absent.
    QTest::newRow("next_reset_time at UTC+5:30")
        << QByteArray(kIndia) << QByteArray(R"({"next_reset_time":" 2025-01-02T16:00:00Z "})")
        << u"下次重置：01-02 21:30"_s;
    // JSON null counts as absent, so the second field is consulted. A blank string further down
    // does not: it blocks the second field, and the hint then comes from the time-zone mode.
    QTest::newRow("null next_reset_at gives way")
        << QByteArray(kChina)
        << QByteArray(R"({"next_reset_at":null,"next_reset_time":"2025-01-02T16:00:00Z"})")
        << u"下次重置：01-03 00:00"_s;
    QTest::newRow("local time stays")
        << QByteArray(kEastern) << QByteArray(R"({"next_reset_at":"2025-01-03T00:00:00"})")
        << u"下次重置：01-03 00:00"_s;
    // Text that is not a time is still shown, trimmed, instead of being replaced by a fallback.
    QTest::newRow("not a time") << QByteArray(kChina) << QByteArray(R"({"next_reset_at":"  明天  "})")
                                << u"下次重置：明天"_s;
    QTest::newRow("number shown as it is")
        << QByteArray(kChina) << QByteArray(R"({"next_reset_at":8})") << u"下次重置：8"_s;
    QTest::newRow("blank next_reset_at wins")
        << QByteArray(kChina)
        << QByteArray(
               R"({"next_reset_at":"  ","next_reset_time":"2025-01-02T16:00:00Z","timezone_mode":"local"})")
        << u"每日重置：本地时间 00:00"_s;
    QTest::newRow("mode LOCAL") << QByteArray(kEastern) << QByteArray(R"({"timezone_mode":"LOCAL"})")
                                << u"每日重置：本地时间 00:00"_s;
    // Without a mode the reset is taken to be at UTC midnight, shown on the local clock: 00:00Z is
    // 08:00 at UTC+8. A null mode is treated the same way.
    QTest::newRow("no mode at UTC+8")
        << QByteArray(kChina) << QByteArray("{}") << u"每日重置：本地时间 08:00"_s;
    QTest::newRow("mode utc at UTC+5:30")
        << QByteArray(kIndia) << QByteArray(R"({"timezone_mode":"utc"})") << u"每日重置：本地时间 05:30"_s;
    QTest::newRow("null mode at UTC-5")
        << QByteArray(kEastern) << QByteArray(R"({"timezone_mode":null})") << u"每日重置：本地时间 19:00"_s;
}

// No current time is passed in, so rows that depend on UTC midnight use zones with a fixed offset
// and give the same text on any day.
void TestLocalTime::resetHintFromResponse()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, response);
    QFETCH(QString, expected);

    useZone(zone);
    QCOMPARE(kavrel::resetHintFromResponse(json(response).toObject()), expected);
}

void TestLocalTime::utcMidnightLocalResetHint_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("expected");

    QTest::newRow("UTC+8") << QByteArray(kChina) << utc(u"2024-03-07T12:00:00"_s)
                           << u"每日重置：本地时间 08:00"_s;
    QTest::newRow("UTC+5:30") << QByteArray(kIndia) << utc(u"2024-03-07T12:00:00"_s)
                              << u"每日重置：本地时间 05:30"_s;
    QTest::newRow("UTC-5") << QByteArray(kEastern) << utc(u"2024-03-07T12:00:00"_s)
                           << u"每日重置：本地时间 19:00"_s;
    // One second before the new year the next UTC midnight is 2025-01-01T00:00Z, so day, month and
    // year all have to carry over.
    QTest::newRow("year rolls over") << QByteArray(kIndia) << utc(u"2024-12-31T23:59:59"_s)
                                     << u"每日重置：本地时间 05:30"_s;
    // The next UTC midnight, not today's: 2024-03-11T00:00Z is already summer time.
    QTest::newRow("next midnight in summer time")
        << QByteArray(kEasternDst) << utc(u"2024-03-10T12:00:00"_s) << u"每日重置：本地时间 20:00"_s;
    // The next midnight is 2024-03-10T00:00Z, which is 19:00 on the 9th at UTC-5, hours before the
    // clocks change.
    QTest::newRow("next midnight still winter")
        << QByteArray(kEasternDst) << utc(u"2024-03-09T12:00:00"_s) << u"每日重置：本地时间 19:00"_s;
}

void TestLocalTime::utcMidnightLocalResetHint()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, now);
    QFETCH(QString, expected);

    useZone(zone);
    QCOMPARE(kavrel::utcMidnightLocalResetHint(now), expected);
    // The same instant given as local time must yield the same hint. In the year-end row the local
    // date is already 1 January, so taking the date without converting to UTC would pick the wrong
    // midnight.
    QCOMPARE(kavrel::utcMidnightLocalResetHint(now.toLocalTime()), expected);
}

void TestLocalTime::timezoneParameters_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("UTC+8") << QByteArray(kChina)
                           << QByteArray(R"({"timezone":"CST","timezone_offset_minutes":480})");
    // The offset is in minutes and positive east of Greenwich, the reverse of the sign in the zone
    // string: 5 * 60 + 30 = 330.
    QTest::newRow("UTC+5:30") << QByteArray(kIndia)
                              << QByteArray(R"({"timezone":"IST","timezone_offset_minutes":330})");
    QTest::newRow("UTC-5") << QByteArray(kEastern)
                           << QByteArray(R"({"timezone":"EST","timezone_offset_minutes":-300})");
    // 30 seconds west of Greenwich: the fraction of a minute is cut toward zero, not down to -1.
    QTest::newRow("seconds west") << QByteArray("LMT0:00:30")
                                  << QByteArray(R"({"timezone":"LMT","timezone_offset_minutes":0})");
}

void TestLocalTime::timezoneParameters()
{
    QFETCH(QByteArray, zone);
    QFETCH(QByteArray, body);

    useZone(zone);
    // Compares serialized bytes, so key order, the lack of blanks and the integer form of the
    // offset are part of the check.
    QCOMPARE(toJsonBody(kavrel::timezoneParameters()), body);
}

// Runs the tests without creating an application object.
QTEST_APPLESS_MAIN(TestLocalTime)
#include "tst_local_time.moc"
