#pragma once

#include <QByteArray>
#include <QFutureWatcher>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>

class QThreadPool;
class QVariantAnimation;

namespace kavrel {

/// How a picture fills its box.
enum class ImageFit
{
    cover,   ///< fills the box, cropping what overflows, centred
    contain, ///< fits inside the box without cropping, centred
};

/// The outcome of decoding a picture off the user-interface thread.
struct DecodedImage
{
    QImage image;
    /// The picture's own size, before any scaling.
    QSize natural;
};

/// The threads that decode pictures. Not Qt's global pool: the raster paint engine runs parts of
/// large fills on that pool and waits for them, so a queue of decodes there would stall painting on
/// the user-interface thread. The pool belongs to the application object.
[[nodiscard]] QThreadPool *imageDecodePool();

/// Decodes the file at `path` (or `bytes` when `path` is empty) with QImageReader, scaled while
/// reading so that it is `decodeWidth` pixels wide when given (never enlarged), or just large
/// enough to fill `box` with `fit` otherwise (the whole picture when `box` is empty). Safe to call
/// on any thread; a null image means the data is not a picture Qt can read.
[[nodiscard]] DecodedImage decodeImage(const QString &path, const QByteArray &bytes, std::optional<int> decodeWidth,
                                       QSize box, ImageFit fit);

/// Shows a picture from a file or from memory. Decoding happens on the thread pool, scaled to the
/// size shown (or a fixed decode width); the pixmap is made on this thread and kept in the
/// application's pixmap cache (bounded by an explicit budget), so a picture shown before appears at
/// once. The previous picture stays until the new one is ready. A hidden view holds no picture and
/// decodes nothing: showing it again takes the picture from the cache, or decodes it anew. Painting
/// scales bilinearly (the picture is already decoded near the size shown, so that is both cheap and
/// clean). The first picture that arrives asynchronously fades in over 180 ms (none with reduced
/// motion). Transparent where it has no picture.
class DecodedImageView final : public QWidget
{
    Q_OBJECT

public:
    /// The memory in kilobytes that a list of pictures may take beyond the same list as text.
    static constexpr int pixmapBudgetKb = 96 * 1024;
    /// What of it the pixmap cache holds. The rest is for what a list of pictures keeps outside the
    /// cache: the pictures on screen that the cache has let go, the ones being decoded, and the
    /// cards, text layouts and glyphs that show them (together some 15 to 20 MB at 1400 x 900).
    static constexpr int pixmapCacheKb = pixmapBudgetKb * 3 / 4;

    explicit DecodedImageView(QWidget *parent = nullptr);
    ~DecodedImageView() override;
    Q_DISABLE_COPY_MOVE(DecodedImageView)

    /// Shows the picture in the file at `path`.
    void showFile(const QString &path);
    /// Shows the picture encoded in `bytes` (an inline image).
    void showBytes(const QByteArray &bytes);
    /// Forgets the picture.
    void clear();

    void setFit(ImageFit fit);
    /// When given, the picture is clipped to corners of this radius.
    void setBorderRadius(std::optional<qreal> radius);
    /// Decode at this width in pixels; none decodes at the size shown.
    void setDecodeWidth(std::optional<int> width);

    [[nodiscard]] bool hasFrame() const { return !m_frame.isNull(); }
    [[nodiscard]] const QPixmap &frame() const { return m_frame; }
    /// The picture's own size (before decoding scaled it), once known.
    [[nodiscard]] QSize naturalSize() const { return m_natural; }
    [[nodiscard]] qreal frameOpacity() const { return m_opacity; }
    [[nodiscard]] bool isDecoding() const;

    /// Where the picture is drawn inside `box` for `fit`: the target rectangle.
    [[nodiscard]] static QRectF fittedRect(QSizeF picture, const QRectF &box, ImageFit fit);

Q_SIGNALS:
    /// A new picture is on screen.
    void frameShown();
    /// The data could not be decoded; its cached picture was dropped.
    void decodeFailed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void start();
    void finishDecode();
    void present(const QPixmap &pixmap, bool animate);
    [[nodiscard]] QSize decodeBox() const;
    [[nodiscard]] QString cacheKey() const;
    /// Forgets the decode under way: its result will be dropped, and it is skipped if it has not
    /// started yet.
    void dropPendingDecode();

    QString m_path;
    QByteArray m_bytes;
    /// The file's modification time and size, part of the cache key so that a replaced file is decoded again.
    QString m_fileStamp;
    ImageFit m_fit = ImageFit::cover;
    std::optional<qreal> m_radius;
    std::optional<int> m_decodeWidth;

    QPixmap m_frame;
    QSize m_natural;
    /// The pixel width the shown picture was decoded for (0 for its natural size).
    int m_decodedFor = 0;
    qreal m_opacity = 1;
    QPointer<QVariantAnimation> m_fade; ///< deletes itself when it ends
    QFutureWatcher<DecodedImage> m_watcher;
    QString m_pendingKey;
    /// Cleared when the decode under way is no longer wanted; the decode reads it before it starts.
    std::shared_ptr<std::atomic_bool> m_pendingWanted;
    /// Waiting to be shown before looking for the picture (and, when decoding for the size shown,
    /// for that size).
    bool m_deferred = false;
    /// The current data could not be decoded; nothing more is tried until new data arrives.
    bool m_failed = false;
};

} // namespace kavrel
