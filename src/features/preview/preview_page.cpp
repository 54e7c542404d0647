/*
 * Shows one picture, from a local file or the gateway, in a child widget, and zooms it by resizing
 * and moving that child. Drag and wheel build a new transformation that is bounded, applied and
 * then announced through transformChanged. setTransform applies what it is given with neither
 * bounds nor signal, so an owner can restore a stored transformation without an echo. Events of no
 * use here are ignored and travel on to the parent.
 */
#include "preview_page.h"

#include "cached_gateway_image.h"
#include "decoded_image_view.h"

#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>

namespace kavrel {

namespace {

/// One notch of the wheel (120 units) zooms by this factor.
constexpr qreal kWheelZoomPerNotch = 1.15;

} // namespace

PreviewPage::PreviewPage(ImageCacheService &cache, const PreviewImageEntry &entry, int cacheWidth, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("previewPage"));
    const QString local = entry.shownLocalPath();
    if (!local.isEmpty()) {
        m_localImage = new DecodedImageView(this);
        m_localImage->setObjectName(QStringLiteral("previewLocalImage"));
        m_localImage->setFit(ImageFit::contain);
        m_localImage->showFile(local);
    } else {
        CachedGatewayImage::Config config;
        config.url = entry.url;
        config.fit = ImageFit::contain;
        config.cacheWidth = cacheWidth;
        m_gatewayImage = new CachedGatewayImage(cache, config, this);
        m_gatewayImage->setObjectName(QStringLiteral("previewGatewayImage"));
    }
    // The picture takes no pointer input of its own except a tap on an error box, which retries.
    if (m_localImage)
        m_localImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyTransform();
}

QWidget *PreviewPage::content() const
{
    return m_localImage ? static_cast<QWidget *>(m_localImage) : m_gatewayImage;
}

void PreviewPage::setCacheWidth(int width)
{
    // A local picture has no decode width, and an unchanged width must not set the same
    // configuration again.
    if (!m_gatewayImage || m_gatewayImage->config().cacheWidth == width)
        return;
    CachedGatewayImage::Config config = m_gatewayImage->config();
    config.cacheWidth = width;
    m_gatewayImage->setConfig(config);
}

void PreviewPage::setTransform(const QTransform &transform)
{
    m_transform = transform;
    applyTransform();
}

void PreviewPage::applyTransform()
{
    // toAlignedRect rounds outwards, a left edge of -10.4 to -11 and a right edge of 800.2 to 801,
    // so rounding opens no gap at the page's border.
    content()->setGeometry(m_transform.mapRect(QRectF(rect())).toAlignedRect());
}

void PreviewPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyTransform();
}

// At scale 2 a page 400 wide carries a picture 800 wide, so dx may run from -400 (right edges
// meet) to 0 (left edges meet).
QTransform PreviewPage::bounded(QTransform transform) const
{
    const qreal s = qBound(minimumScale, qMax(qAbs(transform.m11()), qAbs(transform.m22())), maximumScale);
    // Back at the fitted size the identity also drops what is left of the panning.
    if (s <= minimumScale)
        return {};
    // Keep the zoomed picture covering the page: no margin beyond its edges.
    const qreal dx = qBound(width() * (1 - s), transform.dx(), 0.0);
    const qreal dy = qBound(height() * (1 - s), transform.dy(), 0.0);
    return QTransform(s, 0, 0, s, dx, dy);
}

void PreviewPage::changeByGesture(QTransform transform)
{
    m_transform = bounded(transform);
    applyTransform();
    Q_EMIT transformChanged(m_transform);
}

void PreviewPage::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || scale() <= minimumScale) {
        // Not zoomed: the viewer may take the press for a swipe.
        event->ignore();
        return;
    }
    m_dragging = true;
    m_lastPointer = event->position();
    event->accept();
}

void PreviewPage::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    const QPointF delta = event->position() - m_lastPointer;
    // Stored even where the bounds hold the picture back, so reversing the drag moves it at once.
    m_lastPointer = event->position();
    changeByGesture(m_transform * QTransform::fromTranslate(delta.x(), delta.y()));
}

void PreviewPage::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        event->ignore();
        return;
    }
    m_dragging = false;
}

void PreviewPage::wheelEvent(QWheelEvent *event)
{
    if (m_wheelZooms) {
        const qreal notches = event->angleDelta().y() / 120.0;
        if (notches == 0) {
            event->ignore();
            return;
        }
        const qreal factor = std::pow(kWheelZoomPerNotch, notches);
        const QPointF at = event->position();
        // The factors apply from left to right: the old transformation, the pointer moved to the
        // origin, the scaling, the move back. Two notches up give 1.15 * 1.15 = 1.3225, one down
        // about 0.87.
        changeByGesture(m_transform * QTransform::fromTranslate(-at.x(), -at.y()) *
                        QTransform::fromScale(factor, factor) * QTransform::fromTranslate(at.x(), at.y()));
        event->accept();
        return;
    }
    if (scale() <= minimumScale) {
        event->ignore();
        return;
    }
    // Without pixel deltas a notch of 120 units pans by 60 pixels.
    const QPoint delta = event->pixelDelta().isNull() ? event->angleDelta() / 2 : event->pixelDelta();
    changeByGesture(m_transform * QTransform::fromTranslate(delta.x(), delta.y()));
    event->accept();
}

} // namespace kavrel
