/*
 * Fixes how loosely typed JSON values become a flag, a text or a 64-bit integer. Rows hold each
 * value as JSON text, and json() turns it into a QJsonValue just before the call, so differences
 * such as null against missing, or 42 against "42", reach the parser under test. A value that
 * cannot be read gives false from boolish() and an empty optional from intFromText(), while
 * textForm() is empty only for null and missing values.
 */
#include "value_parsers.h"
#include "test_printers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace kavrel;
using namespace Qt::Literals::StringLiterals;


namespace {

// Any JSON value from its text, as the gateway would send it; an empty text is Undefined.
QJsonValue json(const QByteArray &text)
{
    // Undefined cannot be written in JSON, so the empty text stands for a missing key.
    if (text.isEmpty())
        return QJsonValue(QJsonValue::Undefined);
    QJsonParseError error;
    // The brackets allow a bare number, text or null, which a JSON document does not accept at its
    // top level.
    const QJsonDocument doc = QJsonDocument::fromJson("[" + text + "]", &error);
    // Stops the whole program, since a mistyped row would otherwise become Undefined and could
    // pass as a missing value.
    if (error.error != QJsonParseError::NoError)
        qFatal("bad JSON in test data: %s", text.constData());
    return doc.array().at(0);
}

} // namespace

class TestValueParsers final : public QObject
{
    Q_OBJECT

private slots:
    void boolishValues_data();
    void boolishValues();
    void textFormValues_data();
    void textFormValues();
    void textOrFallsBackOnlyWithoutText();
    void intFromTextValues_data();
    void intFromTextValues();
};

// A number is true when it is not 0, but a text only when it is 1, true or yes, ignoring case and
// outer blanks. So 2 is true while "2" is false.
void TestValueParsers::boolishValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("expected");

    QTest::newRow("true") << QByteArray("true") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("one") << QByteArray("1") << true;
    QTest::newRow("minus one") << QByteArray("-1") << true;
    QTest::newRow("fraction") << QByteArray("0.5") << true;
    QTest::newRow("two") << QByteArray("2") << true;
    QTest::newRow("zero") << QByteArray("0") << false;
    QTest::newRow("zero point zero") << QByteArray("0.0") << false;
    QTest::newRow("Yes with blanks") << QByteArray(R"("  Yes  ")") << true;
    QTest::newRow("TRUE text") << QByteArray(R"("TRUE")") << true;
    QTest::newRow("1 text") << QByteArray(R"(" 1")") << true;
    QTest::newRow("0 text") << QByteArray(R"("0")") << false;
    QTest::newRow("2 text") << QByteArray(R"("2")") << false;
    QTest::newRow("no") << QByteArray(R"("no")") << false;
    QTest::newRow("on") << QByteArray(R"("on")") << false;
    QTest::newRow("empty text") << QByteArray(R"("")") << false;
    QTest::newRow("yes with more") << QByteArray(R"("yes please")") << false;
    QTest::newRow("null") << QByteArray("null") << false;
    QTest::newRow("none") << QByteArray() << false;
    // Lists and objects are false whatever they contain, even a value that would be true by
    // itself.
    QTest::newRow("list") << QByteArray(R"(["1"])") << false;
    QTest::newRow("object") << QByteArray(R"({"yes":true})") << false;
}

void TestValueParsers::boolishValues()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, expected);
    QCOMPARE(boolish(json(value)), expected);
}

void TestValueParsers::textFormValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<QString>>("expected");

    QTest::newRow("none") << QByteArray() << std::optional<QString>();
    QTest::newRow("null") << QByteArray("null") << std::optional<QString>();
    // An empty text is still a text; only null and missing values give no result.
    QTest::newRow("empty text") << QByteArray(R"("")") << std::optional<QString>(u""_s);
    QTest::newRow("text untouched") << QByteArray(R"(" 12 ")") << std::optional<QString>(u" 12 "_s);
    QTest::newRow("integer") << QByteArray("50") << std::optional<QString>(u"50"_s);
    QTest::newRow("integral real") << QByteArray("50.0") << std::optional<QString>(u"50"_s);
    QTest::newRow("negative") << QByteArray("-3") << std::optional<QString>(u"-3"_s);
    QTest::newRow("fraction") << QByteArray("0.1") << std::optional<QString>(u"0.1"_s);
    // This is 2^53 + 1, which a double would round to an even neighbour, so the row fails if the
    // value passes through floating point.
    QTest::newRow("big integer exact")
        << QByteArray("9007199254740993") << std::optional<QString>(u"9007199254740993"_s);
    // Beyond the 64-bit range, but still written out in digits without an exponent.
    QTest::newRow("huge integral") << QByteArray("1e20")
                                   << std::optional<QString>(u"100000000000000000000"_s);
    QTest::newRow("true") << QByteArray("true") << std::optional<QString>(u"true"_s);
    QTest::newRow("false") << QByteArray("false") << std::optional<QString>(u"false"_s);
    // Keys come out sorted because QJsonObject keeps them that way, whatever order they were sent
    // in.
    QTest::newRow("object compact") << QByteArray(R"({ "b": 1, "a": [1, "x"] })")
                                    << std::optional<QString>(uR"({"a":[1,"x"],"b":1})"_s);
    // Inside a list null is kept as text, although null by itself gives no result.
    QTest::newRow("list compact") << QByteArray(R"([ 1.5, null ])")
                                  << std::optional<QString>(u"[1.5,null]"_s);
}

void TestValueParsers::textFormValues()
{
    QFETCH(QByteArray, value);
    QFETCH(std::optional<QString>, expected);
    QCOMPARE(textForm(json(value)), expected);
}

void TestValueParsers::textOrFallsBackOnlyWithoutText()
{
    QCOMPARE(textOr(QJsonValue(QJsonValue::Null), u"-"_s), u"-"_s);
    QCOMPARE(textOr(QJsonValue(QJsonValue::Undefined)), QString());
    // The fallback replaces a missing text, not an empty one, so "-" must not appear here.
    QCOMPARE(textOr(QJsonValue(u""_s), u"-"_s), QString(u""_s));
    QCOMPARE(textOr(QJsonValue(7), u"-"_s), u"7"_s);
}

void TestValueParsers::intFromTextValues_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<qint64>>("expected");

    const std::optional<qint64> none;
    QTest::newRow("text") << QByteArray(R"("42")") << std::optional<qint64>(42);
    QTest::newRow("padded negative") << QByteArray(R"("  -7 ")") << std::optional<qint64>(-7);
    QTest::newRow("number") << QByteArray("42") << std::optional<qint64>(42);
    QTest::newRow("integral real number") << QByteArray("50.0") << std::optional<qint64>(50);
    QTest::newRow("largest") << QByteArray(R"("9223372036854775807")")
                             << std::optional<qint64>(std::numeric_limits<qint64>::max());
    // One above the largest 64-bit value: it must be refused, not wrapped or clamped.
    QTest::newRow("overflow") << QByteArray(R"("9223372036854775808")") << none;
    // The text "50.0" is refused although the number 50.0 is accepted: a text has to be a plain
    // decimal integer.
    QTest::newRow("real as text") << QByteArray(R"("50.0")") << none;
    // Not cut down to 42; a fraction means there is no integer.
    QTest::newRow("fraction number") << QByteArray("42.5") << none;
    QTest::newRow("trailing letters") << QByteArray(R"("12abc")") << none;
    QTest::newRow("inner blank") << QByteArray(R"("1 000")") << none;
    QTest::newRow("hexadecimal") << QByteArray(R"("0x10")") << none;
    QTest::newRow("empty") << QByteArray(R"("")") << none;
    QTest::newRow("boolean") << QByteArray("true") << none;
    QTest::newRow("null") << QByteArray("null") << none;
    QTest::newRow("none") << QByteArray() << none;
}

void TestValueParsers::intFromTextValues()
{
    QFETCH(QByteArray, value);
    QFETCH(std::optional<qint64>, expected);
    QCOMPARE(intFromText(json(value)), expected);
}

// Needs no application object, because these parsers use no event loop.
QTEST_APPLESS_MAIN(TestValueParsers)
#include "tst_value_parsers.moc"
