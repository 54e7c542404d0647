// The notification endpoints of the gateway client: the user's inbox, by category and read state,
// and marking notifications read.

#include "gateway_client.h"

namespace kavrel {

namespace {

const QString kNotificationsPath = QStringLiteral("/api/me/notifications");
const QString kReadFailed = QStringLiteral("读取通知失败。");
const QString kMarkFailed = QStringLiteral("标记通知失败。");

// The inbox answer as the screens read it: an object as itself, a bare list as its "items".
QCoro::Task<QJsonObject> inboxAnswer(QCoro::Task<QJsonValue> pending)
{
    co_return GatewayClient::_mapResponse(co_await std::move(pending));
}

QString inboxPath(OrderedFields fields, const QString &readState)
{
    if (!readState.isEmpty())
        fields.append({QStringLiteral("read_state"), readState});
    return kNotificationsPath + encodeQuery(fields);
}

} // namespace

QCoro::Task<QJsonObject> GatewayClient::getMyNotifications(int limit, QString readState)
{
    const OrderedFields fields{{QStringLiteral("limit"), limit}};
    co_return co_await _guard(inboxAnswer(request("GET", inboxPath(fields, readState))), kReadFailed);
}

QCoro::Task<QJsonObject> GatewayClient::getMyNotificationsByCategory(QString category, QString readState)
{
    const OrderedFields fields{{QStringLiteral("limit"), 50}, {QStringLiteral("category"), category}};
    co_return co_await _guard(inboxAnswer(request("GET", inboxPath(fields, readState))), kReadFailed);
}

QCoro::Task<void> GatewayClient::markNotificationRead(QString id)
{
    // The id comes from an answer: encoded as one segment, it can only ever name a notification.
    const QString path = kNotificationsPath + QLatin1Char('/') + encodePathSegment(id) + QStringLiteral("/read");
    co_await _guard(request("POST", path), kMarkFailed);
}

QCoro::Task<void> GatewayClient::markAllNotificationsRead()
{
    co_await _guard(request("POST", kNotificationsPath + QStringLiteral("/read-all")), kMarkFailed);
}

} // namespace kavrel
