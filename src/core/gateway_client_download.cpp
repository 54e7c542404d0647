// Downloads of gateway media (and of images hosted elsewhere) into local files.

#include "gateway_client.h"

#include <QUrl>

namespace kavrel {

// Rewrites gateway media URLs onto the configured base URL and downloads them to a local path.
// downloadFile passes its URL through normalizeGatewayDownloadUrl, which changes the origin only
// when the path is one of the media paths tested here. URLs with another path come back merely
// trimmed, so images hosted elsewhere keep their own host.
bool _isGatewayMediaPath(const QString &path)
{
    return path.startsWith(QLatin1String("/files/")) || path.startsWith(QLatin1String("/s/")) ||
           path == QLatin1String("/s");
}

QString normalizeGatewayDownloadUrl(const QString &url, const QString &baseUrl)
{
    const QString trimmedUrl = url.trimmed();
    const QString trimmedBase = baseUrl.trimmed();
    if (trimmedUrl.isEmpty() || trimmedBase.isEmpty())
        return trimmedUrl;
    const QUrl parsed(trimmedUrl, QUrl::TolerantMode);
    const QUrl base(trimmedBase, QUrl::TolerantMode);
    if (!parsed.isValid() || !base.isValid() || base.scheme().isEmpty() || base.host().isEmpty())
        return trimmedUrl;
    if (!_isGatewayMediaPath(parsed.path()))
        return trimmedUrl;
    // A media path without scheme or host stays relative here.
    if (parsed.scheme().isEmpty() && parsed.authority().isEmpty())
        return parsed.toString();

    QUrl onGateway = base;
    // Taking the path fully encoded and setting it in strict mode keeps an escape such as %2F
    // distinct from a real slash.
    onGateway.setPath(parsed.path(QUrl::FullyEncoded), QUrl::StrictMode);
    if (parsed.hasQuery())
        onGateway.setQuery(parsed.query(QUrl::FullyEncoded), QUrl::StrictMode);
    if (parsed.hasFragment())
        onGateway.setFragment(parsed.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
    return onGateway.toString();
}

QCoro::Task<QString> GatewayClient::downloadFile(QString url, QString savePath)
{
    HttpRequestOptions options;
    options.headers.append({QByteArrayLiteral("Accept"),
                            QByteArrayLiteral("image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8")});
    co_await _guard(m_http.download(normalizeGatewayDownloadUrl(url, m_baseUrl), savePath, options),
                    QStringLiteral("下载失败。"));
    co_return savePath;
}

} // namespace kavrel
