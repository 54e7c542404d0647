#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kavrel {

// Pure readers of the gateway's inbox answers: what the notifications screen, the profile's badge
// and the command-line companion show, from any answer the gateway may send.

/// One chip of the inbox's category row.
struct NotificationCategory
{
    QString key;
    QString label;
    qint64 count = 0;
    qint64 unreadCount = 0;
};

/// The key of the synthetic first chip that stands for every category.
inline constexpr char16_t kAllNotificationsKey[] = u"all";

/// The notifications of an inbox answer: the object entries of its "items", in order.
[[nodiscard]] QList<QJsonObject> notificationItems(const QJsonObject &answer);

/// The category row of an inbox answer: the synthetic "全部" (key "all", with the sums of every
/// category's counts) followed by the answer's categories that have a key, in the gateway's order.
/// Empty when no category has a key: then there is no row at all.
[[nodiscard]] QList<NotificationCategory> notificationCategoryChips(const QJsonObject &answer);

/// A chip's caption: the label and its unread count when that is positive; otherwise, for every
/// chip but "全部", the label and its count when that is positive; otherwise the label alone.
[[nodiscard]] QString notificationChipCaption(const NotificationCategory &category);

/// The answer's total of unread notifications ("unread_count"), read leniently.
[[nodiscard]] qint64 notificationUnreadTotal(const QJsonObject &answer);

/// The text form of "id"; empty when absent.
[[nodiscard]] QString notificationId(const QJsonObject &notification);
/// Everything but an "is_read" that reads as true counts as unread.
[[nodiscard]] bool notificationUnread(const QJsonObject &notification);
/// The headline: "title", or "通知" when absent.
[[nodiscard]] QString notificationTitle(const QJsonObject &notification);
/// The category pill's text: "category_label", or empty when it is blank (no pill).
[[nodiscard]] QString notificationCategoryLabel(const QJsonObject &notification);
/// The body line: who did what for comments, replies, likes and favourites by a named actor;
/// otherwise the trimmed body (empty when absent).
[[nodiscard]] QString notificationBodyLine(const QJsonObject &notification);
/// The time under the card: the local time of "created_at", or empty.
[[nodiscard]] QString notificationTimeText(const QJsonObject &notification);
/// The trimmed "actor_avatar_url".
[[nodiscard]] QString notificationAvatarUrl(const QJsonObject &notification);
/// The avatar's letter without a picture: the first character of the trimmed actor name, else of
/// "type", else "通".
[[nodiscard]] QString notificationAvatarLetter(const QJsonObject &notification);

/// The extra quota a welfare grant gave; 0 for a kind it did not give.
struct WelfareBadges
{
    qint64 generate = 0;
    qint64 edit = 0;

    [[nodiscard]] bool any() const { return generate > 0 || edit > 0; }
    /// "生图 +20", "改图 +5": the badges' captions.
    [[nodiscard]] QString generateCaption() const;
    [[nodiscard]] QString editCaption() const;
};

/// The badges of a "welfare_grant": its positive "generate_bonus" and "edit_bonus"; when neither is
/// positive, the numbers the body names ("生图额度 +20", "改图 +5"). None for other types.
[[nodiscard]] WelfareBadges notificationWelfareBadges(const QJsonObject &notification);

} // namespace kavrel
