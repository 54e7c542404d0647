/*
 * Stores files in a hash keyed by the full URL path they are served under, so a request path can
 * be looked up as it stands. Both add methods build that path from 16 random bytes, written as 32
 * hex digits.
 */
#include "media_store.h"

#include "password_hash.h"

namespace kavrel::sim {

namespace {

QByteArray contentTypeOf(const QString &format)
{
    if (format == QLatin1String("jpeg"))
        return "image/jpeg";
    if (format == QLatin1String("webp"))
        return "image/webp";
    return "image/png";
}

QString extensionOf(const QString &format)
{
    // Only "jpeg" differs from its extension.
    return format == QLatin1String("jpeg") ? QStringLiteral("jpg") : format;
}

} // namespace

QString MediaStore::add(const QString &ownerId, const QString &format, QByteArray bytes)
{
    const QString name = QString::fromLatin1(secureRandomBytes(16).toHex());
    const QString path = QStringLiteral("/files/images/%1.%2").arg(name, extensionOf(format));
    m_files.insert(path, MediaFile{ownerId, contentTypeOf(format), std::move(bytes)});
    return path;
}

QString MediaStore::addAvatar(const QString &ownerId, QByteArray png)
{
    const QString name = QString::fromLatin1(secureRandomBytes(16).toHex());
    const QString path = QStringLiteral("/files/avatars/%1.png").arg(name);
    m_files.insert(path, MediaFile{ownerId, "image/png", std::move(png)});
    return path;
}

// The pointer leads into the hash, so use it before the next add(), which may move the entries.
const MediaFile *MediaStore::find(const QString &path) const
{
    const auto it = m_files.constFind(path);
    return it == m_files.constEnd() ? nullptr : &*it;
}

} // namespace kavrel::sim
