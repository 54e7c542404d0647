#pragma once

// What generation N of each file holds. The crash writer writes these generations one after
// another; the test that kills it knows from them which contents are complete. Generation 0 is
// the state before anything was written.

#include "creation_draft.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QNetworkCookie>
#include <QString>

#include <optional>

namespace kavrel::test::crash {

/// The user the session and the pending request record belong to.
inline const QString kUserId = QStringLiteral("crash-user");
/// The picture the writer fetches into the cache again and again.
inline const QString kImagePath = QStringLiteral("/files/images/crash-picture.png");
/// The text-to-image prompt draft of the user, written with every generation beside the record.
inline const QString kDraftKey =
    CreationDraft::storageKey(kUserId, QStringLiteral("generate"), QStringLiteral("prompt"));
constexpr int kCookieCount = 8;

/// The writes of one generation, in the order the writer makes them.
inline const QStringList kPhases{QStringLiteral("cookies"), QStringLiteral("record"), QStringLiteral("draft"),
                                 QStringLiteral("image")};

/// `size` characters that depend on `generation` and `salt`, so that a mix of two generations or
/// a cut shows.
inline QByteArray payload(qint64 generation, const QByteArray &salt, qsizetype size)
{
    const QByteArray seed = QByteArray::number(generation) + '/' + salt;
    QByteArray text;
    while (text.size() < size)
        text += QCryptographicHash::hash(seed + QByteArray::number(text.size()), QCryptographicHash::Sha256)
                    .toHex();
    return text.left(size);
}

inline QString cookieName(int index)
{
    return QStringLiteral("kavrel_s%1").arg(index);
}

inline QByteArray cookieValue(qint64 generation, int index)
{
    return 'g' + QByteArray::number(generation) + '.' +
           payload(generation, "cookie" + QByteArray::number(index), 600);
}

/// The cookies the gateway sets in generation `generation` (none in generation 0).
inline QList<QNetworkCookie> cookiesFor(qint64 generation)
{
    QList<QNetworkCookie> cookies;
    for (int index = 0; generation > 0 && index < kCookieCount; ++index) {
        QNetworkCookie cookie(cookieName(index).toLatin1(), cookieValue(generation, index));
        cookie.setHttpOnly(true);
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
        cookies.append(cookie);
    }
    return cookies;
}

/// The request id of the pending record of `generation`; none when that generation removes the
/// record (as a finished request does), which every third one does.
inline std::optional<QString> requestIdFor(qint64 generation)
{
    if (generation % 3 == 0)
        return std::nullopt;
    return QStringLiteral("kavrel_crash_%1").arg(generation);
}

inline QString promptFor(qint64 generation)
{
    return QStringLiteral("第 %1 代：雪山下的小木屋 ").arg(generation) +
           QString::fromLatin1(payload(generation, "prompt", 400));
}

/// The pending record of `generation`, with the fields the recovery worker writes.
inline std::optional<QJsonObject> recordFor(qint64 generation)
{
    const std::optional<QString> requestId = requestIdFor(generation);
    if (!requestId)
        return std::nullopt;
    return QJsonObject{
        {QStringLiteral("request_id"), *requestId},
        {QStringLiteral("action"), QStringLiteral("generate")},
        {QStringLiteral("prompt"), promptFor(generation)},
        {QStringLiteral("count"), 1},
        {QStringLiteral("created_at"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
}

/// The draft of `generation` (none in generation 0): about 64 KB of text.
inline std::optional<QString> draftFor(qint64 generation)
{
    if (generation == 0)
        return std::nullopt;
    return QStringLiteral("草稿 %1\n").arg(generation) +
           QString::fromLatin1(payload(generation, "draft", 64 * 1024));
}

} // namespace kavrel::test::crash
