/*
 * Picks the origins of the gateway and the update server and reduces each to scheme, host and
 * port. Both resolvers take the first non-empty source and pass it, the build-time value included,
 * through the same check. A non-empty value that fails the check throws instead of letting the
 * next source be tried.
 */
#include "gateway_origin.h"

#include "build_config.h"
#include "gateway_exception.h"

#include <QHostAddress>
#include <QUrl>

namespace kavrel {

namespace {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

[[noreturn]] void reject(const QString &address, const QString &why)
{
    throw LocalError(QStringLiteral("网关地址无效（%1）：%2。只接受 https 地址，或本机回环地址上的 http 地址。")
                         .arg(address, why));
}

} // namespace

QString checkedGatewayOrigin(const QString &address)
{
    const QString trimmed = address.trimmed();
    const QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid() || url.host().isEmpty())
        reject(trimmed, QStringLiteral("不是完整的网址"));
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("https") && scheme != QLatin1String("http"))
        reject(trimmed, QStringLiteral("协议必须是 https"));
    if (scheme == QLatin1String("http") && !isLoopbackHost(url.host()))
        reject(trimmed, QStringLiteral("http 只能用于本机回环地址"));
    // A path of just "/" is let through because the origin rebuilt below leaves it out.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment() ||
        (!url.path().isEmpty() && url.path() != QLatin1String("/")))
        reject(trimmed, QStringLiteral("只能包含协议、主机和端口"));

    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(url.host());
    // port() is -1 when the address names none, and setPort(-1) keeps it out of the result too.
    origin.setPort(url.port());
    return origin.toString(QUrl::FullyEncoded);
}

QString resolveGatewayOrigin(const QString &commandLineValue)
{
    if (!commandLineValue.isEmpty())
        return checkedGatewayOrigin(commandLineValue);
    const QString fromEnvironment = qEnvironmentVariable(kGatewayUrlVariable);
    if (!fromEnvironment.isEmpty())
        return checkedGatewayOrigin(fromEnvironment);
    return checkedGatewayOrigin(QString::fromUtf8(build::kGatewayOrigin));
}

QString resolveUpdateOrigin()
{
    const QString fromEnvironment = qEnvironmentVariable(kUpdateUrlVariable);
    if (!fromEnvironment.isEmpty())
        return checkedGatewayOrigin(fromEnvironment);
    return checkedGatewayOrigin(QString::fromUtf8(build::kUpdateOrigin));
}

} // namespace kavrel
