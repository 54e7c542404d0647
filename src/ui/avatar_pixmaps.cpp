/*
 * Answers paint-time requests from a cache and fills the gaps in the background. A miss in
 * pixmap() records its key as pending and starts load(); the key then ends either in the pixmap
 * cache, announced by ready(), or in the failed set, silently.
 */
#include "avatar_pixmaps.h"

#include "decoded_image_view.h"
#include "image_cache_service.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent>

#include <QCoroFuture>

namespace kavrel {

namespace {

// The picture in `path` decoded to cover a `pixels` square, cut to a circle; null when unreadable.
QImage roundPicture(const QString &path, int pixels)
{
    const DecodedImage decoded = decodeImage(path, {}, std::nullopt, QSize(pixels, pixels), ImageFit::cover);
    if (decoded.image.isNull())
        return {};
    QImage round(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, pixels, pixels));
    painter.setClipPath(circle);
    const QSize size = decoded.image.size();
    // Centres the picture so that the overhang is cut evenly: 120 by 80 pixels in an 80-pixel
    // square is drawn at x = -20.
    painter.drawImage(QPointF((pixels - size.width()) / 2.0, (pixels - size.height()) / 2.0), decoded.image);
    return round;
}

} // namespace

AvatarPixmaps::AvatarPixmaps(ImageCacheService &cache, int side, QObject *parent)
    : QObject(parent), m_cache(cache), m_side(side)
{
}

QPixmap AvatarPixmaps::pixmap(const QString &url, qreal devicePixelRatio)
{
    if (url.isEmpty())
        return {};
    const int pixels = qCeil(m_side * devicePixelRatio);
    const QString key = QString::number(pixels) + QLatin1Char('|') + url;
    if (const QPixmap *held = m_pixmaps.object(key))
        return *held;
    if (!m_pending.contains(key) && !m_failed.contains(key)) {
        // Marked before load() starts, because the coroutine runs at once up to its first
        // suspension and removes the key itself when it ends.
        m_pending.insert(key);
        QCoro::connect(load(url, key, pixels), this, [] {});
    }
    return {};
}

QCoro::Task<void> AvatarPixmaps::load(QString url, QString key, int pixels)
{
    // The object may be destroyed during either wait, so members are touched again only after this
    // pointer was checked.
    const QPointer<AvatarPixmaps> self(this);
    QImage picture;
    try {
        const QString file = co_await m_cache.cachedFileFor(url);
        picture = co_await QtConcurrent::run(roundPicture, file, pixels);
    } catch (...) {
        // The row keeps its letter; the failure is the image cache's to report.
    }
    if (!self)
        co_return;
    m_pending.remove(key);
    if (picture.isNull()) {
        m_failed.insert(key);
        co_return;
    }
    auto *pixmap = new QPixmap(QPixmap::fromImage(picture));
    // Dividing the rounded-up size keeps the logical size exact: side 41 at 1.25 gives 52 pixels,
    // and 52 / (52 / 41) is 41 again.
    pixmap->setDevicePixelRatio(qreal(pixels) / m_side);
    m_pixmaps.insert(key, pixmap);
    Q_EMIT ready();
}

} // namespace kavrel
