/*
 * Shows a small square picture with a caption strip and turns a left click or a confirming key
 * into one signal. The picture and the caption are children made by the first `setUrl` call; later
 * calls only hand the existing picture a new configuration. Both children let mouse events
 * through, so these reach the handlers of this widget.
 */
#include "source_thumbnail.h"

#include "cached_gateway_image.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>

namespace kavrel {

namespace {

constexpr int kCaptionHeight = 20;
// Shared by the picture and the lower corners of the strip, so that their outlines match.
constexpr int kRadius = 10;

} // namespace

SourceThumbnail::SourceThumbnail(ImageCacheService &cache, int size, QWidget *parent)
    : QWidget(parent), m_cache(cache), m_size(size)
{
    setFixedSize(size, size);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("原图"));
    setCursor(Qt::PointingHandCursor);
}

void SourceThumbnail::setUrl(const QString &url)
{
    CachedGatewayImage::Config config;
    config.url = url;
    config.width = m_size;
    config.height = m_size;
    config.fit = ImageFit::cover;
    config.borderRadius = kRadius;
    config.cacheWidth = 2 * m_size;
    if (m_image) {
        m_image->setConfig(config);
        return;
    }
    m_image = new CachedGatewayImage(m_cache, config, this);
    m_image->setGeometry(0, 0, m_size, m_size);
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created after the picture and therefore stacked above it. At the default size of 70 the
    // strip covers the heights from 50 to 70.
    auto *caption = new QLabel(QStringLiteral("原图"), this);
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(0, m_size - kCaptionHeight, m_size, kCaptionHeight);
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    caption->setStyleSheet(QStringLiteral("QLabel { background-color: rgba(0, 0, 0, 140); color: white; "
                                          "font-size: 11px; border-bottom-left-radius: %1px; "
                                          "border-bottom-right-radius: %1px; }")
                               .arg(kRadius));
}

void SourceThumbnail::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that took the press also gets the release, even outside its area; the position
    // check lets the user cancel by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        Q_EMIT activated();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void SourceThumbnail::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        Q_EMIT activated();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kavrel
