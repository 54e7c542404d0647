/*
 * Turns inbox answers, whose fields may be missing or of another type, into the texts, counts and
 * flags a screen shows. Some functions take the whole answer and yield its items, category chips
 * and unread total; the others take one notification object, as found among those items. Text
 * fields are read through textOr and numbers through countOf, so one odd field leads to a fallback
 * instead of spoiling the rest. Nothing is remembered between calls except the compiled patterns
 * for the bonus texts.
 */
#include "notification_readers.h"

#include "local_time_format.h"
#include "reward_readers.h"
#include "value_parsers.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QtNumeric>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace kavrel {

namespace {

// Counts and bonuses are read as points are: integers, numbers or decimal texts, 0 otherwise.
qint64 countOf(const QJsonValue &value)
{
    return pointsValue(value);
}

// a + b, held at the ends of the range instead of overflowing (counts come from outside).
qint64 saturatingSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    // A sum can only overflow when both operands have the same sign, so the sign of b alone tells
    // which end was passed.
    if (qAddOverflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// The first character of `text` (a whole surrogate pair), or empty.
QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return {};
    // An emoji outside the basic plane takes two UTF-16 units, and cutting it in half would leave
    // an invalid character. The size test covers a text that consists of a lone high surrogate.
    return text.left(text.front().isHighSurrogate() && text.size() > 1 ? 2 : 1);
}

// The number after "生图" or "改图" in a body ("获得生图额度 +20"); 0 when there is none. The
// digits are ASCII and the blanks any Unicode space (the ideographic one included).
qint64 bonusInBody(const QString &body, const QRegularExpression &pattern)
{
    const QRegularExpressionMatch match = pattern.match(body);
    if (!match.hasMatch())
        return 0;
    bool ok = false;
    const qint64 number = match.captured(1).toLongLong(&ok);
    // The pattern accepts digits of any length, so a number beyond 64 bits still matches; the
    // conversion then fails and counts as no bonus.
    return ok ? number : 0;
}

} // namespace

QList<QJsonObject> notificationItems(const QJsonObject &answer)
{
    QList<QJsonObject> items;
    for (const QJsonValue &item : answer.value("items"_L1).toArray()) {
        if (item.isObject())
            items.append(item.toObject());
    }
    return items;
}

QList<NotificationCategory> notificationCategoryChips(const QJsonObject &answer)
{
    QList<NotificationCategory> chips;
    NotificationCategory all{QString::fromUtf16(kAllNotificationsKey), u"全部"_s};
    for (const QJsonValue &entry : answer.value("categories"_L1).toArray()) {
        // An entry that is not an object becomes an empty one here, has no key and is skipped
        // below.
        const QJsonObject category = entry.toObject();
        const QString key = textOr(category.value("key"_L1));
        if (key.isEmpty())
            continue;
        NotificationCategory chip{key, textOr(category.value("label"_L1), key), countOf(category.value("count"_L1)),
                                  countOf(category.value("unread_count"_L1))};
        // Summed after the key test, so the totals cover just the categories that get a chip. With
        // counts 3 and 4 the first chip carries 7.
        all.count = saturatingSum(all.count, chip.count);
        all.unreadCount = saturatingSum(all.unreadCount, chip.unreadCount);
        chips.append(chip);
    }
    // Prepended last because the list takes a copy: the sums have to be complete by then.
    if (!chips.isEmpty())
        chips.prepend(all);
    return chips;
}

QString notificationChipCaption(const NotificationCategory &category)
{
    if (category.unreadCount > 0)
        return category.label + u' ' + QString::number(category.unreadCount);
    // With nothing unread, a category holding 40 entries reads "label 40", while the synthetic
    // chip with the same count shows its label alone.
    if (category.key != QStringView(kAllNotificationsKey) && category.count > 0)
        return category.label + u' ' + QString::number(category.count);
    return category.label;
}

qint64 notificationUnreadTotal(const QJsonObject &answer)
{
    return countOf(answer.value("unread_count"_L1));
}

QString notificationId(const QJsonObject &notification)
{
    return textOr(notification.value("id"_L1));
}

bool notificationUnread(const QJsonObject &notification)
{
    return !boolish(notification.value("is_read"_L1));
}

QString notificationTitle(const QJsonObject &notification)
{
    return textOr(notification.value("title"_L1), u"通知"_s);
}

QString notificationCategoryLabel(const QJsonObject &notification)
{
    const QString label = textOr(notification.value("category_label"_L1));
    // Trimming serves only the blank test; a label with visible text is returned with its
    // surrounding spaces.
    return label.trimmed().isEmpty() ? QString() : label;
}

QString notificationBodyLine(const QJsonObject &notification)
{
    const QString body = textOr(notification.value("body"_L1)).trimmed();
    const QString actor = textOr(notification.value("actor_display_name"_L1)).trimmed();
    // Without a name the sentences below would lack their subject, so even a like falls back to
    // the body.
    if (actor.isEmpty())
        return body;
    const QString type = textOr(notification.value("type"_L1));
    if (type == "gallery_comment"_L1)
        return actor + u" 评论了你："_s + body;
    if (type == "gallery_comment_reply"_L1)
        return actor + u" 回复了你："_s + body;
    // Likes and favourites leave the body out, unlike the comment types above, which append it to
    // the sentence.
    if (type == "gallery_like"_L1)
        return actor + u" 点赞了你的作品"_s;
    if (type == "gallery_favorite"_L1)
        return actor + u" 收藏了你的作品"_s;
    return body;
}

QString notificationTimeText(const QJsonObject &notification)
{
    // The explicit empty fallback replaces the default "-", so a card without a usable time shows
    // no placeholder.
    return formatLocalTime(notification.value("created_at"_L1), QString());
}

QString notificationAvatarUrl(const QJsonObject &notification)
{
    return textOr(notification.value("actor_avatar_url"_L1)).trimmed();
}

QString notificationAvatarLetter(const QJsonObject &notification)
{
    if (const QString actor = textOr(notification.value("actor_display_name"_L1)).trimmed(); !actor.isEmpty())
        return firstCharacter(actor);
    if (const QString type = textOr(notification.value("type"_L1)); !type.isEmpty())
        return firstCharacter(type);
    return u"通"_s;
}

QString WelfareBadges::generateCaption() const
{
    return u"生图 +"_s + QString::number(generate);
}

QString WelfareBadges::editCaption() const
{
    return u"改图 +"_s + QString::number(edit);
}

WelfareBadges notificationWelfareBadges(const QJsonObject &notification)
{
    if (textOr(notification.value("type"_L1)) != "welfare_grant"_L1)
        return {};
    // Negative bonuses are raised to 0, so a badge never shows a minus after its plus sign.
    WelfareBadges badges{std::max<qint64>(0, countOf(notification.value("generate_bonus"_L1))),
                         std::max<qint64>(0, countOf(notification.value("edit_bonus"_L1)))};
    // One positive field is enough to ignore the body: with a generate bonus of 20 and no edit
    // bonus, an edit amount named in the text is not picked up.
    if (badges.any())
        return badges;
    // Digits are spelled [0-9] because the Unicode option, needed for the wider blanks, would also
    // let \d match digits of other scripts. "生图额度 +20" and "生图+20" both capture 20.
    static const QRegularExpression generate(u"生图(?:额度)?\\s*\\+([0-9]+)"_s,
                                             QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression edit(u"改图(?:额度)?\\s*\\+([0-9]+)"_s,
                                         QRegularExpression::UseUnicodePropertiesOption);
    const QString body = textOr(notification.value("body"_L1));
    return {bonusInBody(body, generate), bonusInBody(body, edit)};
}

} // namespace kavrel
