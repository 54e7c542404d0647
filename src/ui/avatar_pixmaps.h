#pragma once

#include <QCache>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <QCoroTask>

namespace kavrel {

class ImageCacheService;

/// Round avatar pictures for lists that paint their rows (a delegate cannot hold a GatewayAvatar
/// per row): the picture at a URL comes through the image cache, is decoded and cut to a circle off
/// the user-interface thread at the size shown, and is kept as a pixmap (the most recent few
/// hundred). A picture that cannot be had is not asked for again; the row shows its letter.
class AvatarPixmaps final : public QObject
{
    Q_OBJECT

public:
    static constexpr int keptPictures = 256;

    /// `side` is the avatar's diameter in logical pixels.
    AvatarPixmaps(ImageCacheService &cache, int side, QObject *parent = nullptr);
    Q_DISABLE_COPY_MOVE(AvatarPixmaps)

    [[nodiscard]] int side() const { return m_side; }
    /// The round picture of `url` for a screen of `devicePixelRatio`, or a null pixmap while it is
    /// fetched (the first ask starts that) or when it cannot be had.
    [[nodiscard]] QPixmap pixmap(const QString &url, qreal devicePixelRatio);
    /// Whether a fetch is under way (benchmarks and tests wait for it).
    [[nodiscard]] bool loading() const { return !m_pending.isEmpty(); }

Q_SIGNALS:
    /// A picture arrived: the rows showing it paint again.
    void ready();

private:
    QCoro::Task<void> load(QString url, QString key, int pixels);

    ImageCacheService &m_cache;
    int m_side;
    QCache<QString, QPixmap> m_pixmaps{keptPictures};
    QSet<QString> m_pending;
    QSet<QString> m_failed;
};

} // namespace kavrel
