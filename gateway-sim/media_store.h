#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

namespace kavrel::sim {

/// One file the gateway serves under "/files/".
struct MediaFile
{
    QString ownerId;
    QByteArray contentType;
    QByteArray bytes;
};

/// The images the gateway made and the avatars users uploaded, kept in memory for the life of the
/// process; images are served to their owners only, avatars to every signed-in user. Names are random, so that one cannot be guessed from another.
class MediaStore final
{
public:
    /// Stores the bytes of an image in `format` ("png", "jpeg" or "webp") and returns its path,
    /// "/files/images/NAME.EXT".
    QString add(const QString &ownerId, const QString &format, QByteArray bytes);
    /// Stores a PNG avatar and returns its path, "/files/avatars/NAME.png".
    QString addAvatar(const QString &ownerId, QByteArray png);
    /// The file at a path returned by add(); null when there is none.
    [[nodiscard]] const MediaFile *find(const QString &path) const;

private:
    QHash<QString, MediaFile> m_files; ///< by path
};

} // namespace kavrel::sim
