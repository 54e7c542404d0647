#pragma once

#include "preview_image_entry.h"

#include <QPointF>
#include <QTransform>
#include <QWidget>

namespace kavrel {

class CachedGatewayImage;
class DecodedImageView;
class ImageCacheService;

/// One page of the image viewer: the image centred and fitted inside the page, under a pan-and-zoom
/// transformation (the page's own, kept by the viewer). Dragging pans a zoomed image; the mouse
/// wheel zooms about the pointer or pans, as the viewer's layout asks. Scales stay within 1 to 5 and
/// a zoomed image always covers the page.
class PreviewPage final : public QWidget
{
    Q_OBJECT

public:
    static constexpr qreal minimumScale = 1.0;
    static constexpr qreal maximumScale = 5.0;

    PreviewPage(ImageCacheService &cache, const PreviewImageEntry &entry, int cacheWidth, QWidget *parent = nullptr);
    Q_DISABLE_COPY_MOVE(PreviewPage)

    [[nodiscard]] const QTransform &transform() const { return m_transform; }
    void setTransform(const QTransform &transform);
    /// The largest axis scale of the transformation.
    [[nodiscard]] qreal scale() const { return qMax(qAbs(m_transform.m11()), qAbs(m_transform.m22())); }

    /// Wide layout: the wheel zooms. Narrow layout: the wheel pans.
    void setWheelZooms(bool zooms) { m_wheelZooms = zooms; }
    /// The width a gateway image is decoded at.
    void setCacheWidth(int width);

    /// The gateway image, or null for a local file.
    [[nodiscard]] CachedGatewayImage *gatewayImage() const { return m_gatewayImage; }
    /// The local file's picture, or null for a gateway image.
    [[nodiscard]] DecodedImageView *localImage() const { return m_localImage; }

Q_SIGNALS:
    /// The user changed the transformation by a gesture.
    void transformChanged(const QTransform &transform);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void applyTransform();
    void changeByGesture(QTransform transform);
    [[nodiscard]] QTransform bounded(QTransform transform) const;
    [[nodiscard]] QWidget *content() const;

    CachedGatewayImage *m_gatewayImage = nullptr;
    DecodedImageView *m_localImage = nullptr;
    QTransform m_transform;
    bool m_wheelZooms = true;
    bool m_dragging = false;
    QPointF m_lastPointer;
};

} // namespace kavrel
