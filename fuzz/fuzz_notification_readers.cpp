// The readers of the inbox answers over any body.
//
// Input: a response body, decoded as the client decodes bodies, then normalised as the gateway
// client normalises the inbox answer (a list becomes "items"). The answer is read whole, and each
// of its items, and each of its own values, as a notification.

#include "fuzz_support.h"
#include "gateway_http.h"
#include "notification_readers.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace kavrel;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::initialize(argc, argv);
    return 0;
}

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void readNotification(const QJsonObject &notification)
{
    (void)notificationId(notification);
    (void)notificationUnread(notification);
    // Something always stands in the headline and in the avatar.
    require(notification.contains(QStringLiteral("title")) || notificationTitle(notification) == QStringLiteral("通知"));
    const QString letter = notificationAvatarLetter(notification);
    require(letter.size() == 1 || letter.size() == 2);
    const QString label = notificationCategoryLabel(notification);
    require(label.isEmpty() || !label.trimmed().isEmpty());
    (void)notificationBodyLine(notification);
    (void)notificationTimeText(notification);
    require(notificationAvatarUrl(notification) == notificationAvatarUrl(notification).trimmed());
    const WelfareBadges badges = notificationWelfareBadges(notification);
    require(badges.generate >= 0 && badges.edit >= 0);
    require(badges.any() == (badges.generate > 0 || badges.edit > 0));
    if (badges.any())
        require(badges.generateCaption().startsWith(QStringLiteral("生图 +")) &&
                badges.editCaption().startsWith(QStringLiteral("改图 +")));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonValue body = decodeResponseBody(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    const QJsonObject answer =
        body.isArray() ? QJsonObject{{QStringLiteral("items"), body.toArray()}} : body.toObject();
    const QList<NotificationCategory> chips = notificationCategoryChips(answer);
    // The row is "全部" and at least one category with a key, or nothing.
    require(chips.isEmpty() || (chips.size() >= 2 && chips.first().key == QStringLiteral("all")));
    for (const NotificationCategory &chip : chips) {
        require(!chip.key.isEmpty());
        require(notificationChipCaption(chip).startsWith(chip.label));
    }
    (void)notificationUnreadTotal(answer);
    for (const QJsonObject &notification : notificationItems(answer))
        readNotification(notification);
    readNotification(answer);
    for (auto it = answer.begin(); it != answer.end(); ++it)
        readNotification(it.value().toObject());
    return 0;
}
