// Points, the daily check-in, the daily image draw and level rewards. The daily operations carry
// the local time-zone pair, so that the gateway can tell which calendar day it is for the user.

#include "gateway_client.h"

namespace kavrel {

QCoro::Task<QJsonObject> GatewayClient::getPointsSummary()
{
    co_return co_await _getMap(QStringLiteral("/api/me/points") + encodeQuery(_timezoneParameters()),
                               QStringLiteral("读取积分明细失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::getDailyCheckInStatus()
{
    co_return co_await _getMap(QStringLiteral("/api/me/check-in") + encodeQuery(_timezoneParameters()),
                               QStringLiteral("读取签到状态失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::performDailyCheckIn()
{
    co_return co_await _postMap(QStringLiteral("/api/me/check-in"), _timezoneParameters(),
                                QStringLiteral("签到失败，请稍后重试。"));
}

QCoro::Task<QJsonObject> GatewayClient::getDailyImageDrawStatus()
{
    co_return co_await _getMap(QStringLiteral("/api/me/daily-image-draw") + encodeQuery(_timezoneParameters()),
                               QStringLiteral("读取每日一图状态失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::performDailyImageDraw()
{
    co_return co_await _postMap(QStringLiteral("/api/me/daily-image-draw"), _timezoneParameters(),
                                QStringLiteral("抽取每日一图失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::getLevelRewards()
{
    co_return co_await _getMap(QStringLiteral("/api/me/level-rewards"), QStringLiteral("读取等级奖励失败。"));
}

QCoro::Task<QJsonObject> GatewayClient::claimLevelReward(int level)
{
    // The level goes into the path as one encoded segment, like every value that came in an answer.
    const QString path = QStringLiteral("/api/me/level-rewards/") + encodePathSegment(QString::number(level)) +
                         QStringLiteral("/claim");
    co_return co_await _postMap(path, {}, QStringLiteral("领取等级奖励失败。"));
}

} // namespace kavrel
