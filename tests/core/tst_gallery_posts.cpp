/*
 * Checks the functions that turn raw JSON of gallery posts and comments into what is shown and
 * allowed: badge colour, reply target, prompt access, deletion and author name. Literals pass
 * through object(), and the results are compared either row by row or one at a time. The slots
 * share no state, so their order does not matter. Where several functions read the same record,
 * one slot calls them together so that their answers must fit each other.
 */
#include "gallery_posts.h"

#include <QJsonDocument>
#include <QTest>

using namespace kavrel;

namespace {

// Malformed text yields an empty object without any error, so a typing slip in a literal would
// look like a record with no fields.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

class GalleryPostsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void badgeColor_data()
    {
        QTest::addColumn<QJsonValue>("levelInfo");
        QTest::addColumn<QColor>("colour");
        // The fallback colour is written out again in badgeColor(); both places must change
        // together, or the fallback rows fail.
        const QColor primary(0x12, 0x34, 0x56);
        QTest::newRow("six digits are opaque") << QJsonValue(QJsonObject{{"badge_color", "#336699"}})
                                               << QColor(0x33, 0x66, 0x99, 0xFF);
        // Alpha comes first in the text but last in the QColor constructor: "#80336699" is alpha
        // 0x80 followed by 33, 66 and 99.
        QTest::newRow("eight digits carry alpha") << QJsonValue(QJsonObject{{"badge_color", "#80336699"}})
                                                  << QColor(0x33, 0x66, 0x99, 0x80);
        QTest::newRow("without number sign") << QJsonValue(QJsonObject{{"badge_color", "336699"}})
                                             << QColor(0x33, 0x66, 0x99);
        QTest::newRow("empty") << QJsonValue(QJsonObject{{"badge_color", ""}}) << primary;
        QTest::newRow("missing level info") << QJsonValue() << primary;
        QTest::newRow("not hexadecimal") << QJsonValue(QJsonObject{{"badge_color", "#GGGGGG"}}) << primary;
        // The three-digit short form is not expanded to six digits; it falls back like any other
        // unusable value.
        QTest::newRow("three digits") << QJsonValue(QJsonObject{{"badge_color", "#FFF"}}) << primary;
        // "-12345" has the right length of six and would parse as a signed number, so neither a
        // length check nor a plain number conversion is enough to reject it.
        QTest::newRow("signed value") << QJsonValue(QJsonObject{{"badge_color", "#-12345"}}) << primary;
    }
    void badgeColor()
    {
        QFETCH(QJsonValue, levelInfo);
        QFETCH(QColor, colour);
        // Comparing rgba() looks at the four 8-bit channels, alpha included, and not at how QColor
        // stores them.
        QCOMPARE(_badgeColor(levelInfo, QColor(0x12, 0x34, 0x56)).rgba(), colour.rgba());
    }

    void replies_data()
    {
        QTest::addColumn<QJsonObject>("comment");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("snippet");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain comment") << object(R"({"content":"好看"})") << "" << "" << "好看";
        // Without parent fields the name is taken from the leading mention, which is then cut from
        // the shown text.
        QTest::newRow("legacy mention without parent fields")
            << object(R"({"content":"@Ann thanks"})") << "Ann" << "" << "thanks";
        QTest::newRow("parent fields, trimmed")
            << object(R"({"content":"@Bo 同意","parent_display_name":" Bo ","parent_content":" 原话 "})") << "Bo"
            << "原话" << "同意";
        // The parent field decides the name. The mention of Ann does not match Bo, so it stays in
        // the text.
        QTest::newRow("parent name differs from the mention")
            << object(R"({"content":"@Ann hi","parent_display_name":"Bo"})") << "Bo" << "" << "@Ann hi";
        // The wide space ends the name just as a blank would, yet the shown text keeps the
        // mention, unlike in the first mention row.
        QTest::newRow("ideographic space ends the mention")
            << object("{\"content\":\"@Ann\u3000\u8c22\u8c22\"}") << "Ann" << "" << "@Ann\u3000\u8c22\u8c22";
        QTest::newRow("mention alone is no reply") << object(R"({"content":"@Ann"})") << "" << "" << "@Ann";
        QTest::newRow("snippet only") << object(R"({"content":"嗯","parent_content":"原话"})") << "" << "原话" << "嗯";
    }
    void replies()
    {
        QFETCH(QJsonObject, comment);
        QFETCH(QString, name);
        QFETCH(QString, snippet);
        QFETCH(QString, shown);
        QCOMPARE(_replyTargetName(comment), name);
        QCOMPARE(_replyTargetSnippet(comment), snippet);
        // Either part is enough to make a comment a reply; the last row has a snippet and no name.
        QCOMPARE(_isReply(comment), !name.isEmpty() || !snippet.isEmpty());
        QCOMPARE(_visibleCommentContent(comment), shown);
    }

    void ownership_data()
    {
        QTest::addColumn<QJsonObject>("post");
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<bool>("canView");
        QTest::addColumn<bool>("mayDelete");
        // The two empty ids are equal as texts, so a comparison alone would make a viewer without
        // an id the author of this post.
        QTest::newRow("both ids empty: not the author") << object(R"({"user_id":""})") << "" << false << false;
        QTest::newRow("no user id, no viewer") << object("{}") << "" << false << false;
        QTest::newRow("own post, id as a number") << object(R"({"user_id":7})") << "7" << true << true;
        QTest::newRow("foreign post") << object(R"({"user_id":"8"})") << "7" << false << false;
        // The text "true" counts as a set flag. Having commented opens the prompt but gives no
        // right to delete.
        QTest::newRow("commented foreign post")
            << object(R"({"user_id":"8","viewer_has_commented":"true"})") << "7" << true << false;
        // The number 1 counts as true as well. The right to delete does not open the prompt.
        QTest::newRow("administrator") << object(R"({"user_id":"8","can_delete":1})") << "7" << false << true;
    }
    void ownership()
    {
        QFETCH(QJsonObject, post);
        QFETCH(QString, viewer);
        QFETCH(bool, canView);
        QFETCH(bool, mayDelete);
        QCOMPARE(_canViewPrompt(post, viewer), canView);
        QCOMPARE(_mayDeletePost(post, viewer), mayDelete);
    }

    void promptSummary()
    {
        // Without the flag the hint takes the place of the prompt, even though the record carries
        // the prompt text.
        QCOMPARE(_promptSummary(object(R"({"prompt":"猫"})")), QString("评论后可解锁提示词"));
        QCOMPARE(_promptSummary(object(R"({"prompt":"猫","can_view_prompt":"yes"})")), QString("猫"));
        // When viewing is allowed but there is no prompt, the result is empty and the hint is not
        // shown.
        QCOMPARE(_promptSummary(object(R"({"can_view_prompt":true})")), QString());
    }

    void commentAuthorName()
    {
        // A display name of blanks is passed over, and the user name that replaces it is trimmed.
        QCOMPARE(_commentAuthorName(object(R"({"display_name":"  ","username":" ann "})")), QString("ann"));
        QCOMPARE(_commentAuthorName(object(R"({"display_name":" Ann ","username":"x"})")), QString("Ann"));
        QCOMPARE(_commentAuthorName(object("{}")), QString());
    }
};

QTEST_GUILESS_MAIN(GalleryPostsTest)
#include "tst_gallery_posts.moc"
