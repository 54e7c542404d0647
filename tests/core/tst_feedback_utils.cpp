// The feedback readers and vocabulary: the shapes of list and detail answers, the reply that wins,
// tags split at every kind of comma and white space, the AI fields and the compose checks.

#include "feedback_utils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace kavrel;

namespace {

// Keeps a top-level list as a list and turns anything else into an object. Malformed text gives an
// empty object and no error, and a bare scalar cannot come from here, so the rows that need one
// build the QJsonValue themselves.
QJsonValue parse(const char *json)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(json));
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

// Reduces records to their ids as text, so that the number 1 compares as "1". The order is kept,
// which lets one comparison check both the choice of records and their sequence.
QStringList ids(const QList<QJsonObject> &records)
{
    QStringList out;
    for (const QJsonObject &record : records)
        out.append(feedbackField(record, "id"));
    return out;
}

} // namespace

// Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row.
// QFETCH finds a value by column name and type, so a renamed column or changed type must be
// altered in both slots.
class FeedbackUtilsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void itemsOfEveryAnswerShape_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QStringList>("expected");
        // Id 9 marks the list that must not be read: with both keys present the answer comes from
        // "items", giving 1 and 2.
        QTest::newRow("items") << parse(R"({"items":[{"id":1},{"id":2}],"data":[{"id":9}]})") << QStringList{"1", "2"};
        QTest::newRow("data") << parse(R"({"data":[{"id":3}]})") << QStringList{"3"};
        QTest::newRow("list") << parse(R"({"list":[{"id":4}],"results":[{"id":9}]})") << QStringList{"4"};
        QTest::newRow("results") << parse(R"({"results":[{"id":5}]})") << QStringList{"5"};
        // The key is chosen by presence, not by type: "items" holds null, so the result is empty
        // although "data" has a record.
        QTest::newRow("first key present wins even when not a list") << parse(R"({"items":null,"data":[{"id":9}]})")
                                                                       << QStringList{};
        // Two of the six elements are objects. Expecting b before a shows that the records are not
        // sorted.
        QTest::newRow("bare list, non-objects dropped, order kept")
            << parse(R"([{"id":"b"},3,"x",null,[1],{"id":"a"}])") << QStringList{"b", "a"};
        QTest::newRow("no key") << parse(R"({"total":0})") << QStringList{};
        QTest::newRow("scalar") << QJsonValue(7) << QStringList{};
    }

    void itemsOfEveryAnswerShape()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(QStringList, expected);
        QCOMPARE(ids(feedbackItems(answer)), expected);
    }

    void itemOfEveryAnswerShape_data()
    {
        QTest::addColumn<QJsonValue>("answer");
        QTest::addColumn<QJsonObject>("expected");
        QTest::newRow("item") << parse(R"({"item":{"id":1},"data":{"id":2}})") << QJsonObject{{"id", 1}};
        QTest::newRow("data") << parse(R"({"data":{"id":2}})") << QJsonObject{{"id", 2}};
        QTest::newRow("feedback") << parse(R"({"feedback":{"id":3}})") << QJsonObject{{"id", 3}};
        // Here an unusable "item" does not lead on to "feedback". The whole answer comes back with
        // both keys, where record 3 alone might be expected.
        QTest::newRow("first key not an object: the answer itself")
            << parse(R"({"item":"x","feedback":{"id":3}})") << QJsonObject{{"item", "x"}, {"feedback", QJsonObject{{"id", 3}}}};
        QTest::newRow("the record itself") << parse(R"({"id":4,"title":"t"})") << QJsonObject{{"id", 4}, {"title", "t"}};
        // A list never stands for a single record, not even when it holds exactly one.
        QTest::newRow("a list") << parse(R"([{"id":5}])") << QJsonObject{};
        QTest::newRow("nothing") << QJsonValue() << QJsonObject{};
    }

    void itemOfEveryAnswerShape()
    {
        QFETCH(QJsonValue, answer);
        QFETCH(QJsonObject, expected);
        QCOMPARE(feedbackItem(answer), expected);
    }

    void replyPrefersAdminReply_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("expected");
        QTest::newRow("both") << QJsonObject{{"admin_reply", " 已修复 "}, {"reply", "旧回复"}} << "已修复";
        QTest::newRow("only reply") << QJsonObject{{"reply", "收到"}} << "收到";
        // Null counts as absent, so the older key is read. This is the opposite of the next row,
        // where an empty text is an answer in itself.
        QTest::newRow("admin_reply null") << QJsonObject{{"admin_reply", QJsonValue::Null}, {"reply", "收到"}} << "收到";
        // Present but empty: no reply, the older key is not read.
        QTest::newRow("admin_reply empty") << QJsonObject{{"admin_reply", ""}, {"reply", "收到"}} << "";
        QTest::newRow("neither") << QJsonObject{{"title", "t"}} << "";
    }

    void replyPrefersAdminReply()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, expected);
        QCOMPARE(feedbackReply(record), expected);
    }

    void tags_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QStringList>("expected");
        // Covers the full-width comma, the ASCII comma and the ideographic comma followed by a
        // blank. That last pair splits once and leaves no empty tag between its two characters.
        QTest::newRow("mixed commas") << QJsonValue(u"画廊,生图，改图、 主题"_qs) << QStringList{"画廊", "生图", "改图", "主题"};
        QTest::newRow("ideographic space and tab") << QJsonValue(u"a\u3000b\tc  ,,d"_qs) << QStringList{"a", "b", "c", "d"};
        // Elements of a list are trimmed and numbers become text: " a " gives "a", 3 gives "3",
        // and the two blank entries vanish.
        QTest::newRow("list, blanks dropped") << QJsonValue(QJsonArray{" a ", "", 3, "  "}) << QStringList{"a", "3"};
        QTest::newRow("empty") << QJsonValue(u" ，、 "_qs) << QStringList{};
        // Undefined is what a lookup of an absent key yields in QJsonObject. It differs from the
        // null of the next row, and both must give no tags.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QStringList{};
        QTest::newRow("null") << QJsonValue() << QStringList{};
    }

    void tags()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QStringList, expected);
        QCOMPARE(feedbackTags(value), expected);
    }

    void aiFieldLooksInTheRecordThenTheNestedObject_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("expected");
        const QStringList keys{"summary", "ai_summary", "summary_text"};
        // A blank text does not end the search: " " is passed over and the second key supplies the
        // value, trimmed.
        QTest::newRow("first key with text") << QJsonObject{{"summary", " "}, {"ai_summary", " 二 "}} << "二";
        // The array under "summary" has no usable text and the record has no other key of the
        // list, so the search goes on inside "ai", where the third key matches.
        QTest::newRow("objects passed over, then ai")
            << QJsonObject{{"summary", QJsonArray{"x"}}, {"ai", QJsonObject{{"summary_text", "嵌套"}}}} << "嵌套";
        // "ai_summary" plays two parts: as a key of the record it holds an object and gives no
        // text, then that same object is searched for "summary".
        QTest::newRow("ai_summary as the nested object")
            << QJsonObject{{"ai_summary", QJsonObject{{"summary", "对象"}}}} << "对象";
        // A present "ai" settles which nested value is used, even when it is a plain text. The "y"
        // inside "ai_summary" is therefore not reached.
        QTest::newRow("ai present but not an object") << QJsonObject{{"ai", "x"}, {"ai_summary", QJsonObject{{"summary", "y"}}}}
                                                        << "";
        QTest::newRow("number as text") << QJsonObject{{"summary_text", 42}} << "42";
        QTest::newRow("none") << QJsonObject{} << "";
    }

    void aiFieldLooksInTheRecordThenTheNestedObject()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, expected);
        QCOMPARE(aiField(record, {"summary", "ai_summary", "summary_text"}), expected);
    }

    void vocabulary()
    {
        QCOMPARE(feedbackTypeLabel("wish"), QString("许愿"));
        // An unknown type gets the label for all types instead of an empty text. The unknown
        // status below follows the same pattern.
        QCOMPARE(feedbackTypeLabel("other"), QString("全部类型"));
        QCOMPARE(feedbackCategoryLabel("feature"), QString("功能相关"));
        QCOMPARE(feedbackCategoryLabel(""), QString("未分类"));
        QCOMPARE(feedbackStatusLabel("resolved"), QString("已解决"));
        QCOMPARE(feedbackStatusLabel("?"), QString("全部状态"));
        // The first colour passed in stands for accepted and the second for rejected. The two rows
        // after these expect fixed colours, which do not depend on the arguments.
        QCOMPARE(feedbackStatusColor("accepted", Qt::blue, Qt::red), QColor(Qt::blue));
        QCOMPARE(feedbackStatusColor("rejected", Qt::blue, Qt::red), QColor(Qt::red));
        QCOMPARE(feedbackStatusColor("closed", Qt::blue, Qt::red), QColor("#9E9E9E"));
        QCOMPARE(feedbackStatusColor("", Qt::blue, Qt::red), QColor("#FF9800"));
        // Blank text gives the default "-", while the number 12 is shown as text and the caller's
        // own fallback "x" is not used.
        QCOMPARE(feedbackText(QJsonValue(" \t")), QString("-"));
        QCOMPARE(feedbackText(QJsonValue(12), "x"), QString("12"));
    }

    void composeChecks_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("problem");
        QTest::newRow("title of one character") << "a" << "内容够长" << "标题至少 2 个字";
        QTest::newRow("content of two characters") << "标题" << "短文" << "内容至少 3 个字";
        // Both fields break their limits, but one problem is reported at a time and the title is
        // checked first.
        QTest::newRow("both short: the title first") << "" << "" << "标题至少 2 个字";
        // Two and three characters are exactly the lower limits, so both limits are inclusive. An
        // empty problem text means the entry may be sent.
        QTest::newRow("accepted") << "标题" << "三个字" << "";
    }

    void composeChecks()
    {
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(QString, problem);
        QCOMPARE(feedbackComposeProblem(title, content), problem);
    }
};

// The class is declared in a .cpp file, so the .moc include below must stay: it brings in the
// meta-object code through which the slots are found.
QTEST_GUILESS_MAIN(FeedbackUtilsTest)
#include "tst_feedback_utils.moc"
