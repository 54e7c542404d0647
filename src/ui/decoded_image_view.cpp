#include "decoded_image_view.h"

#include "app_motion.h"
#include "thread_priority.h"
#include "widget_environment.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFileInfo>
#include <QHideEvent>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QThread>
#include <QThreadPool>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kavrel {

namespace {

/// The first picture of a view fades in.
constexpr MotionSpec kImageFade{180, QEasingCurve::OutCubic};
/// A view decoded for its size decodes again when it grows by more than this factor.
constexpr qreal kRedecodeGrowth = 1.2;
#ifdef __GLIBC__
/// Blocks from this size up (a picture of some 180 x 180 pixels) get mappings of their own.
constexpr int kOwnMappingBytes = 128 * 1024;
#endif

void reservePixmapBudget()
{
    // The pixmap cache is Qt's own, shared by the whole program; its default budget (10 MB) holds
    // only a few large pictures.
    static const bool reserved = [] {
        QPixmapCache::setCacheLimit(qMax(QPixmapCache::cacheLimit(), DecodedImageView::pixmapCacheKb));
#ifdef __GLIBC__
        // Picture buffers come from their own mappings and go back to the system when the cache
        // lets a picture go. By default glibc raises that threshold to the size of the largest
        // block freed, after which pictures come from the heap, whose freed gaps stay resident
        // and grow with every page scrolled.
        mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
#endif
        return true;
    }();
    Q_UNUSED(reserved);
}

} // namespace

QThreadPool *imageDecodePool()
{
    static const QString name = QStringLiteral("kavrelImageDecoding");
    QCoreApplication *app = QCoreApplication::instance();
    if (auto *pool = app->findChild<QThreadPool *>(name, Qt::FindDirectChildrenOnly))
        return pool;
    auto *pool = new QThreadPool(app);
    pool->setObjectName(name);
    // One core stays free for the user-interface thread, and decoding yields to it (each decode
    // runs at a lowered priority).
    pool->setMaxThreadCount(qMax(1, QThread::idealThreadCount() - 1));
    return pool;
}

DecodedImage decodeImage(const QString &path, const QByteArray &bytes, std::optional<int> decodeWidth, QSize box,
                         ImageFit fit)
{
    QBuffer buffer;
    QImageReader reader;
    if (path.isEmpty()) {
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
    } else {
        reader.setFileName(path);
    }
    reader.setAutoTransform(true);

    DecodedImage decoded;
    decoded.natural = reader.size();
    if (decoded.natural.isValid() && !decoded.natural.isEmpty()) {
        int target = 0;
        if (decodeWidth && *decodeWidth > 0)
            target = *decodeWidth;
        else if (!box.isEmpty())
            target = qCeil(DecodedImageView::fittedRect(decoded.natural, QRectF(QPointF(), box), fit).width());
        if (target > 0 && target < decoded.natural.width()) {
            const int height = qMax(1, qRound(qreal(decoded.natural.height()) * target / decoded.natural.width()));
            reader.setScaledSize(QSize(target, height));
        }
    }
    decoded.image = reader.read();
    // In the form the pixmap keeps (premultiplied alpha, or none), so that making the pixmap on the
    // user-interface thread does not convert every pixel there.
    if (!decoded.image.isNull())
        decoded.image.convertTo(decoded.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                : QImage::Format_RGB32);
    if (!decoded.natural.isValid())
        decoded.natural = decoded.image.size();
    return decoded;
}

DecodedImageView::DecodedImageView(QWidget *parent) : QWidget(parent)
{
    reservePixmapBudget();
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&m_watcher, &QFutureWatcher<DecodedImage>::finished, this, &DecodedImageView::finishDecode);
}

DecodedImageView::~DecodedImageView()
{
    // A decode still running finishes on the pool; its result is simply dropped. One still waiting
    // there is skipped.
    m_watcher.disconnect(this);
    dropPendingDecode();
}

void DecodedImageView::showFile(const QString &path)
{
    m_path = path;
    m_bytes.clear();
    const QFileInfo info(path);
    m_fileStamp = QString::number(info.lastModified().toMSecsSinceEpoch()) + QLatin1Char('-') +
                  QString::number(info.size());
    start();
}

void DecodedImageView::showBytes(const QByteArray &bytes)
{
    m_path.clear();
    m_bytes = bytes;
    m_fileStamp.clear();
    start();
}

void DecodedImageView::clear()
{
    m_path.clear();
    m_bytes.clear();
    dropPendingDecode();
    m_deferred = false;
    m_failed = false;
    m_frame = QPixmap();
    m_natural = QSize();
    m_decodedFor = 0;
    update();
}

void DecodedImageView::setFit(ImageFit fit)
{
    if (m_fit == fit)
        return;
    m_fit = fit;
    update();
}

void DecodedImageView::setBorderRadius(std::optional<qreal> radius)
{
    m_radius = radius;
    update();
}

void DecodedImageView::setDecodeWidth(std::optional<int> width)
{
    if (m_decodeWidth == width)
        return;
    m_decodeWidth = width;
    if (!m_path.isEmpty() || !m_bytes.isEmpty())
        start();
}

void DecodedImageView::dropPendingDecode()
{
    if (m_pendingWanted)
        m_pendingWanted->store(false);
    m_pendingWanted.reset();
    m_pendingKey.clear();
    // Let go of the decode's future too: one already under way would otherwise leave its picture
    // in the future, held by this view (a hidden spare card, say) until its next decode.
    if (m_watcher.future().isValid())
        m_watcher.setFuture(QFuture<DecodedImage>());
}

bool DecodedImageView::isDecoding() const
{
    return !m_pendingKey.isEmpty();
}

QRectF DecodedImageView::fittedRect(QSizeF picture, const QRectF &box, ImageFit fit)
{
    if (picture.isEmpty() || box.isEmpty())
        return box;
    const qreal sx = box.width() / picture.width();
    const qreal sy = box.height() / picture.height();
    const qreal scale = fit == ImageFit::cover ? qMax(sx, sy) : qMin(sx, sy);
    const QSizeF size = picture * scale;
    return QRectF(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QSize DecodedImageView::decodeBox() const
{
    if (m_decodeWidth)
        return {};
    return (QSizeF(size()) * devicePixelRatioF()).toSize();
}

QString DecodedImageView::cacheKey() const
{
    const QString source = m_path.isEmpty()
                               ? QStringLiteral("bytes:%1:%2").arg(qHash(m_bytes)).arg(m_bytes.size())
                               : QStringLiteral("file:%1@%2").arg(m_path, m_fileStamp);
    const QSize box = decodeBox();
    return source + QStringLiteral("|w%1|b%2x%3|f%4")
                        .arg(m_decodeWidth.value_or(0))
                        .arg(box.width())
                        .arg(box.height())
                        .arg(static_cast<int>(m_fit));
}

void DecodedImageView::start()
{
    m_deferred = false;
    m_failed = false;
    if (!isVisible()) {
        // Waits until the view is shown: a hidden one (a spare card of a list, a screen underneath)
        // has no use for the picture yet, and one decoding for the size shown has no size yet.
        dropPendingDecode();
        m_deferred = true;
        return;
    }
    const QString key = cacheKey();
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        dropPendingDecode(); // an older decode still under way is stale now
        present(cached, false);
        return;
    }
    if (key == m_pendingKey)
        return; // that very decode is under way
    dropPendingDecode(); // the decode of the data shown before is stale now
    m_pendingKey = key;
    m_pendingWanted = std::make_shared<std::atomic_bool>(true);
    m_watcher.setFuture(QtConcurrent::run(imageDecodePool(), [path = m_path, bytes = m_bytes, width = m_decodeWidth,
                                                          box = decodeBox(), fit = m_fit, wanted = m_pendingWanted] {
        // A list scrolled fast binds its views to one picture after another: decodes that were
        // overtaken before their turn came are skipped, so the pictures in view are not queued
        // behind them.
        if (!wanted->load())
            return DecodedImage{};
        yieldToUserInterface();
        return decodeImage(path, bytes, width, box, fit);
    }));
}

void DecodedImageView::finishDecode()
{
    if (m_pendingKey.isEmpty())
        return;
    const QString key = std::exchange(m_pendingKey, QString());
    m_pendingWanted.reset();
    // Taken out of the future, which would otherwise keep the decoded picture alive beside its
    // pixmap until the next decode: a list's worth of pictures twice over.
    DecodedImage decoded = m_watcher.future().takeResult();
    if (decoded.image.isNull()) {
        QPixmapCache::remove(key);
        m_failed = true;
        m_frame = QPixmap();
        m_decodedFor = 0;
        update();
        Q_EMIT decodeFailed();
        return;
    }
    // The pixmap is made here, on the user-interface thread, from the picture's own pixels.
    const QPixmap pixmap = QPixmap::fromImage(std::move(decoded.image));
    QPixmapCache::insert(key, pixmap);
    m_natural = decoded.natural;
    present(pixmap, !hasFrame());
}

void DecodedImageView::present(const QPixmap &pixmap, bool animate)
{
    m_frame = pixmap;
    m_decodedFor = pixmap.width();
    if (m_fade)
        m_fade->stop();
    if (animate && !reducedMotionFor(this)) {
        m_opacity = 0;
        m_fade = runMotion(this, kImageFade, [this](qreal v) {
            m_opacity = v;
            update();
        });
    } else {
        m_opacity = 1;
    }
    update();
    Q_EMIT frameShown();
}

void DecodedImageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_decodeWidth || m_failed || (m_path.isEmpty() && m_bytes.isEmpty()))
        return;
    if (m_deferred) {
        start();
        return;
    }
    // Decoded for a smaller size than is shown now, and the picture has more to give: decode again,
    // keeping the current picture meanwhile.
    const int needed =
        qCeil(fittedRect(m_natural, QRectF(QPointF(), QSizeF(size()) * devicePixelRatioF()), m_fit).width());
    if (hasFrame() && m_decodedFor < m_natural.width() && needed > m_decodedFor * kRedecodeGrowth)
        start();
}

void DecodedImageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_deferred)
        start();
}

void DecodedImageView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A window being minimised keeps its pictures. Otherwise the picture is let go: while the cache
    // has room it still holds it, and once the cache has let it go too it would be memory beyond the
    // budget, held for nothing.
    if (event->spontaneous() || (m_path.isEmpty() && m_bytes.isEmpty()) || m_failed)
        return;
    dropPendingDecode();
    if (m_fade)
        m_fade->stop();
    m_opacity = 1;
    m_frame = QPixmap();
    m_decodedFor = 0;
    m_deferred = true;
}

void DecodedImageView::paintEvent(QPaintEvent *)
{
    if (m_frame.isNull() || m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_opacity);
    if (m_radius && *m_radius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), *m_radius, *m_radius);
        painter.setClipPath(clip);
    }
    const QSizeF logical = QSizeF(m_frame.size()) / m_frame.devicePixelRatio();
    painter.drawPixmap(fittedRect(logical, QRectF(rect()), m_fit), m_frame, QRectF(m_frame.rect()));
}

} // namespace kavrel
