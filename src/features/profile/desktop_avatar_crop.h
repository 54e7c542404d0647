#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;
class QSlider;

namespace kavrel {

/// The square of a W × H picture that the crop shows: side min(W, H) / zoom, centred and then moved
/// by `offset`, always inside the picture.
[[nodiscard]] QRectF _source(const QSizeF &picture, qreal zoom, const QPointF &offset);

/// A decoded picture for the crop: the picture itself (upright, its short side at most
/// `kMaxShortSide`) and copies scaled for the view, which are what gets painted: each half the size
/// of the one before, from `displayShortSide` down to a quarter of it, so that every zoom paints
/// from a copy at most twice the view's size (a cheap smooth scaling per frame).
struct AvatarCropPicture
{
    static constexpr int kMaxShortSide = 4096;
    QImage picture;
    /// Largest first.
    QList<QImage> display;
};

/// Decodes the first frame of `path` with its orientation applied; throws LocalError when it cannot.
/// `displayShortSide` is the short side of the largest painted copy. Runs on any thread.
[[nodiscard]] AvatarCropPicture decodeAvatarPicture(const QString &path, int displayShortSide);

/// Renders the `source` square of `picture` into a 512 × 512 PNG in the temporary folder and returns
/// its path; throws LocalError when it cannot be written. Runs on any thread.
[[nodiscard]] QString renderAvatar(const QImage &picture, const QRectF &source);

/// Decodes the picture on a worker, shows the "裁剪头像" dialog over the window of `screen` and
/// returns the cropped 512 × 512 PNG, or none when the user cancels or the screen is gone. Throws
/// when the file cannot be read or decoded.
QCoro::Task<std::optional<QString>> cropDesktopAvatar(QWidget *screen, QString path);

/// The body of the crop dialog: the square view, the hint, the zoom slider. Dragging moves the
/// picture with the pointer; the wheel and "+"/"=" and "-" zoom by 0.1; the arrows move it like an
/// 8-pixel drag (40 with Shift).
class AvatarCropView final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int viewSide = 360;
    static constexpr qreal zoomStep = 0.1;

    explicit AvatarCropView(AvatarCropPicture picture, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(AvatarCropView)

    [[nodiscard]] qreal zoom() const { return m_zoom; }
    void setZoom(qreal zoom);
    [[nodiscard]] QPointF offset() const { return m_offset; }
    /// Moves the square as a drag of `delta` view pixels would.
    void dragBy(const QPointF &delta);
    [[nodiscard]] QRectF source() const;
    [[nodiscard]] const QImage &picture() const { return m_picture.picture; }
    void setProcessing(bool processing);
    [[nodiscard]] QSlider *slider() const { return m_slider; }
    [[nodiscard]] QWidget *canvas() const { return m_canvas; }

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void paintCanvas();

    AvatarCropPicture m_picture;
    QWidget *m_canvas;
    QSlider *m_slider;
    QLabel *m_zoomLabel;
    qreal m_zoom = 1.0;
    QPointF m_offset;
    std::optional<QPointF> m_dragFrom;
    bool m_processing = false;
};

} // namespace kavrel
