// The readers of the inbox answers: the category row and its captions, counts read leniently, the
// body line by type, the welfare badges (also from the body), the avatar letter and the read state.

#include "notification_readers.h"

#include <QJsonArray>
#include <QTest>

using namespace kavrel;

namespace {

// Takes JSON values, not typed arguments, so that a row can pass numbers as text or a null.
// QJsonValue() leaves the key present with null as its value.
QJsonObject category(const QJsonValue &key, const QJsonValue &label, const QJsonValue &count,
                     const QJsonValue &unread)
{
    return {{"key", key}, {"label", label}, {"count", count}, {"unread_count", unread}};
}

// Flattens the chips to "key=caption" texts in their order, so one list comparison covers which
// chips exist, their order, their keys and their captions.
QStringList captions(const QJsonObject &answer)
{
    QStringList texts;
    for (const NotificationCategory &chip : notificationCategoryChips(answer))
        texts << chip.key + u'=' + notificationChipCaption(chip);
    return texts;
}

} // namespace

// Slots with a _data suffix supply the rows for the slot of the same name. Where a row holds an
// undefined value, the test leaves that key out of the object, which keeps "missing" distinct from
// null.
class NotificationReadersTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void categoryRow_data()
    {
        QTest::addColumn<QJsonObject>("answer");
        QTest::addColumn<QStringList>("chips");
        QTest::newRow("no categories: no row") << QJsonObject{{"items", QJsonArray{}}} << QStringList{};
        // Categories with an empty or null key are dropped. When none is left, the 全部 chip is not
        // made either.
        QTest::newRow("only empty keys: no row")
            << QJsonObject{{"categories", QJsonArray{category("", "评论", 3, 1), category(QJsonValue(), "x", 1, 1)}}}
            << QStringList{};
        // The sum is 3 + 0 = 3: the dropped category's 9 is not added. A category shows its unread
        // number if there is one (3, not 4) and its count otherwise (5).
        QTest::newRow("全部 sums the unread; others fall back to the count")
            << QJsonObject{{"categories", QJsonArray{category("comment", "评论", 4, 3), category("like", "点赞", 5, 0),
                                                     category("", "丢弃", 9, 9)}}}
            << QStringList{"all=全部 3", "comment=评论 3", "like=点赞 5"};
        // The fallback to the count applies to single categories only; a sum of zero leaves 全部
        // bare, not with a 5.
        QTest::newRow("全部 without unread shows no count")
            << QJsonObject{{"categories", QJsonArray{category("like", "点赞", 5, 0)}}}
            << QStringList{"all=全部", "like=点赞 5"};
        // "1.0" is read as 1 and the numeric key 7 becomes text. "many" is no number and the
        // unread value is null, so that chip has no figure at all.
        QTest::newRow("counts read leniently, label falls back to the key")
            << QJsonObject{{"categories", QJsonArray{category("welfare", QJsonValue(), "2", "1.0"),
                                                     category(7, "七", "many", QJsonValue())}}}
            << QStringList{"all=全部 1", "welfare=welfare 1", "7=七"};
    }
    void categoryRow()
    {
        QFETCH(QJsonObject, answer);
        QFETCH(QStringList, chips);
        QCOMPARE(captions(answer), chips);
    }

    void itemsAndTotal()
    {
        // Entries that are not objects are skipped without spoiling the rest, so two of the four
        // remain. An id may be a number or text and is returned as text.
        const QJsonObject answer{{"items", QJsonArray{QJsonObject{{"id", 1}}, "x", 3, QJsonObject{{"id", "b"}}}},
                                 {"unread_count", "12"}};
        const QList<QJsonObject> items = notificationItems(answer);
        QCOMPARE(items.size(), 2);
        QCOMPARE(notificationId(items.at(0)), QString("1"));
        QCOMPARE(notificationId(items.at(1)), QString("b"));
        QCOMPARE(notificationUnreadTotal(answer), 12);
        // A missing total reads as zero.
        QCOMPARE(notificationUnreadTotal(QJsonObject{}), 0);
    }

    void readState_data()
    {
        QTest::addColumn<QJsonValue>("isRead");
        QTest::addColumn<bool>("unread");
        // Without the field a notification counts as unread.
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << true;
        QTest::newRow("false") << QJsonValue(false) << true;
        QTest::newRow("true") << QJsonValue(true) << false;
        QTest::newRow("one") << QJsonValue(1) << false;
        // Text is trimmed and compared without regard to case before it counts as a yes.
        QTest::newRow("text yes") << QJsonValue(" YES ") << false;
        QTest::newRow("text no") << QJsonValue("no") << true;
    }
    void readState()
    {
        QFETCH(QJsonValue, isRead);
        QFETCH(bool, unread);
        QJsonObject notification{{"id", 1}};
        if (!isRead.isUndefined())
            notification.insert("is_read", isRead);
        QCOMPARE(notificationUnread(notification), unread);
    }

    // The type picks the wording. Comments and replies join actor, phrase and trimmed body; likes
    // and favorites leave the body out.
    void bodyLine_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QJsonValue>("actor");
        QTest::addColumn<QJsonValue>("body");
        QTest::addColumn<QString>("line");
        QTest::newRow("comment") << "gallery_comment" << QJsonValue("路过的画师") << QJsonValue(" 好看 ")
                                 << "路过的画师 评论了你：好看";
        QTest::newRow("reply") << "gallery_comment_reply" << QJsonValue(" Moss ") << QJsonValue("谢谢")
                               << "Moss 回复了你：谢谢";
        QTest::newRow("like") << "gallery_like" << QJsonValue("Ann") << QJsonValue("ignored") << "Ann 点赞了你的作品";
        QTest::newRow("favorite") << "gallery_favorite" << QJsonValue("林") << QJsonValue() << "林 收藏了你的作品";
        // The phrase needs a name in front of it, so without an actor the trimmed body stands
        // alone.
        QTest::newRow("comment without an actor: the body only")
            << "gallery_comment" << QJsonValue(QJsonValue::Undefined) << QJsonValue(" 色彩很棒 ") << "色彩很棒";
        QTest::newRow("blank actor counts as none") << "gallery_like" << QJsonValue("  ") << QJsonValue("有人点赞")
                                                     << "有人点赞";
        // For types without a phrase of their own the actor is ignored even when present.
        QTest::newRow("other type: the body") << "feedback_reply" << QJsonValue("管理员") << QJsonValue("已修复")
                                              << "已修复";
        QTest::newRow("no body") << "announcement" << QJsonValue(QJsonValue::Undefined)
                                 << QJsonValue(QJsonValue::Undefined) << "";
        // Nothing is escaped or stripped: angle brackets in the name and the body come through
        // unchanged.
        QTest::newRow("markup stays text") << "gallery_comment" << QJsonValue("<b>x</b>") << QJsonValue("<i>y</i>")
                                           << "<b>x</b> 评论了你：<i>y</i>";
    }
    void bodyLine()
    {
        QFETCH(QString, type);
        QFETCH(QJsonValue, actor);
        QFETCH(QJsonValue, body);
        QFETCH(QString, line);
        QJsonObject notification{{"type", type}};
        if (!actor.isUndefined())
            notification.insert("actor_display_name", actor);
        if (!body.isUndefined())
            notification.insert("body", body);
        QCOMPARE(notificationBodyLine(notification), line);
    }

    void welfareBadges_data()
    {
        QTest::addColumn<QJsonObject>("notification");
        QTest::addColumn<QStringList>("badges");
        // Builds a welfare notification. Passing an undefined bonus leaves its key out; the body
        // is set in every case.
        const auto grant = [](const QJsonValue &generate, const QJsonValue &edit, const QString &body) {
            QJsonObject n{{"type", "welfare_grant"}, {"body", body}};
            if (!generate.isUndefined())
                n.insert("generate_bonus", generate);
            if (!edit.isUndefined())
                n.insert("edit_bonus", edit);
            return n;
        };
        const QJsonValue none(QJsonValue::Undefined);
        // Positive bonus fields take precedence over the body, so its +99 does not appear.
        QTest::newRow("both bonuses") << grant(20, 5, "生图 +99") << QStringList{"生图 +20", "改图 +5"};
        QTest::newRow("bonus as text, zero left out") << grant("10", 0, "") << QStringList{"生图 +10"};
        // Zero in both fields counts as no information, and the numbers are then taken from the
        // body text.
        QTest::newRow("zero bonuses: from the body") << grant(0, 0, "获得生图额度 +20") << QStringList{"生图 +20"};
        // The word 额度 after the label is optional, and an ideographic space or a tab may stand
        // before the plus sign.
        QTest::newRow("body with both, ideographic space")
            << grant(none, none, "生图　+3，改图额度\t+4") << QStringList{"生图 +3", "改图 +4"};
        QTest::newRow("full-width digits are no number") << grant(none, none, "生图 +２０") << QStringList{};
        QTest::newRow("zero in the body") << grant(0, 0, "生图 +0") << QStringList{};
        // The choice between fields and body is made once for both badges: edit is 2, so the body
        // is not read, and the negative generate bonus gives no badge instead of +8.
        QTest::newRow("negative bonus ignored, body not read when one is positive")
            << grant(-5, 2, "生图 +8") << QStringList{"改图 +2"};
        // The type is checked first; for other types neither the bonus field nor the body counts.
        QTest::newRow("another type has none")
            << QJsonObject{{"type", "announcement"}, {"body", "生图 +5"}, {"generate_bonus", 5}} << QStringList{};
    }
    void welfareBadges()
    {
        QFETCH(QJsonObject, notification);
        QFETCH(QStringList, badges);
        const WelfareBadges found = notificationWelfareBadges(notification);
        QStringList texts;
        if (found.generate > 0)
            texts << found.generateCaption();
        if (found.edit > 0)
            texts << found.editCaption();
        QCOMPARE(texts, badges);
        // any() has to agree with the badges actually shown, including the rows that expect none.
        QCOMPARE(found.any(), !badges.isEmpty());
    }

    // The letter is the first character of the trimmed actor name, then of the type, and 通 if both
    // are missing. A missing or null title becomes 通知.
    void avatarAndHeadline_data()
    {
        QTest::addColumn<QJsonObject>("notification");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("title");
        QTest::newRow("actor") << QJsonObject{{"actor_display_name", " 路过的画师"}, {"type", "x"}, {"title", "新评论"}}
                               << "路" << "新评论";
        QTest::newRow("type without actor") << QJsonObject{{"type", "welfare_grant"}} << "w" << "通知";
        QTest::newRow("nothing") << QJsonObject{{"title", QJsonValue()}} << "通" << "通知";
        // This character takes two UTF-16 units in a QString, so taking only the first unit would
        // leave half a surrogate pair.
        QTest::newRow("a character beyond the basic plane stays whole")
            << QJsonObject{{"actor_display_name", QString::fromUtf8("😀 smile")}} << QString::fromUtf8("😀") << "通知";
    }
    void avatarAndHeadline()
    {
        QFETCH(QJsonObject, notification);
        QFETCH(QString, letter);
        QFETCH(QString, title);
        QCOMPARE(notificationAvatarLetter(notification), letter);
        QCOMPARE(notificationTitle(notification), title);
    }

    void pillsAndTime()
    {
        // A label of blanks is reduced to an empty string.
        QCOMPARE(notificationCategoryLabel({{"category_label", "  "}}), QString());
        QCOMPARE(notificationCategoryLabel({{"category_label", "评论"}}), QString("评论"));
        QCOMPARE(notificationAvatarUrl({{"actor_avatar_url", " /a.png "}}), QString("/a.png"));
        // An unreadable time gives empty text, not a placeholder.
        QCOMPARE(notificationTimeText({{"created_at", "not a time"}}), QString());
        // Only checks that there is some text: its wording depends on the zone and the date of the
        // machine, which this test does not fix.
        QVERIFY(!notificationTimeText({{"created_at", "2024-03-07T18:30:00Z"}}).isEmpty());
    }
};

// Runs with a core application object only, so no display is needed.
QTEST_GUILESS_MAIN(NotificationReadersTest)
#include "tst_notification_readers.moc"
