#include "brand_background.h"

#include "app_assets.h"
#include "app_theme.h"
#include "ui_logging.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace kavrel {

namespace {

// A resize settles before the picture is drawn again at the new size.
constexpr int kRenderDelayMs = 120;

// The rect of a picture of `natural` size that covers `area`, anchored at the top centre.
QRectF coverRect(const QSizeF &natural, const QSizeF &area)
{
    if (natural.isEmpty())
        return QRectF(QPointF(), area);
    const qreal scale = std::max(area.width() / natural.width(), area.height() / natural.height());
    const QSizeF drawn = natural * scale;
    return QRectF(QPointF((area.width() - drawn.width()) / 2, 0), drawn);
}

// The skin's veil: its tint at the skin's opacity.
QColor veilOf(const AppBrand &brand)
{
    QColor veil = brand.backgroundTint;
    veil.setAlphaF(veil.alphaF() * float(brand.tintOpacity));
    return veil;
}

// The window colour under the veil, as one opaque colour. Filling with it is a plain fill; a
// translucent fill over the whole window is blended row by row on Qt's painting threads, whose
// start-up alone delayed the first frame.
QColor veiledColour(const AppBrand &brand)
{
    const QColor veil = veilOf(brand);
    QColor opaqueTint = veil;
    opaqueTint.setAlphaF(1);
    return blend(brand.theme.windowBackground, opaqueTint, veil.alphaF());
}

// Draws the picture at `path` covering an area of `size` on `base`, under `veil`; a null image
// when it cannot be read. Runs on a worker thread: it touches nothing but its arguments.
QImage renderCovering(const QString &path, QSize size, qreal ratio, QColor base, QColor veil)
{
    QImage image((QSizeF(size) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(ratio);
    image.fill(base);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (QFileInfo(path).suffix().compare(QLatin1String("svg"), Qt::CaseInsensitive) == 0) {
        QSvgRenderer renderer(path);
        if (!renderer.isValid())
            return {};
        renderer.render(&painter, coverRect(renderer.viewBoxF().size(), QSizeF(size)));
    } else {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QRectF target = coverRect(reader.size(), QSizeF(size));
        if (!target.isEmpty())
            reader.setScaledSize((target.size() * ratio).toSize()); // decoded at the size shown
        const QImage decoded = reader.read();
        if (decoded.isNull())
            return {};
        painter.drawImage(target, decoded);
    }
    painter.fillRect(QRectF(QPointF(), QSizeF(size)), veil);
    return image;
}

} // namespace

BrandBackground::BrandBackground(const AppBrand &brand, QWidget *content, QWidget *parent)
    : QWidget(parent), m_brand(&brand), m_layout(new QVBoxLayout(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent); // every pixel is painted: picture or colour, then the veil
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_renderLater.setSingleShot(true);
    connect(&m_renderLater, &QTimer::timeout, this, &BrandBackground::startRender);
    connect(&m_render, &QFutureWatcher<QImage>::finished, this, &BrandBackground::takeRender);
    setBrand(brand);
    if (content)
        setContent(content);
}

BrandBackground::~BrandBackground() = default; // a render still running finishes into nothing

void BrandBackground::setBrand(const AppBrand &brand)
{
    if (&brand == m_brand && !m_picturePath.isEmpty())
        return;
    m_brand = &brand;
    ++m_generation;
    m_picturePath = assetResourcePath(brand.backgroundAsset);
    m_veiledColour = veiledColour(brand);
    m_rendered = QPixmap();
    m_renderingSize = QSize();
    m_missing = !QFile::exists(m_picturePath);
    if (m_missing)
        qCWarning(lcTheme) << "background picture could not be loaded:" << brand.backgroundAsset;
    update();
}

void BrandBackground::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    delete m_content.data();
    m_content = content;
    if (content)
        m_layout->addWidget(content);
}

bool BrandBackground::isPictureReady() const
{
    return !m_missing && !m_rendered.isNull() && m_rendered.deviceIndependentSize().toSize() == size();
}

void BrandBackground::startRender()
{
    if (m_missing || size().isEmpty())
        return;
    if (m_render.isRunning()) {
        // One render at a time; the one for the newest size follows when this one lands.
        return;
    }
    m_renderingSize = size();
    m_renderingGeneration = m_generation;
    m_render.setFuture(QtConcurrent::run(renderCovering, m_picturePath, size(), devicePixelRatioF(),
                                         m_brand->theme.windowBackground, veilOf(*m_brand)));
}

void BrandBackground::takeRender()
{
    // Taken out of the finished future, not copied: the future would otherwise keep a second
    // full-window picture alive until the next render.
    QImage image = m_render.future().takeResult();
    if (m_renderingGeneration != m_generation) {
        startRender(); // the skin changed meanwhile
        return;
    }
    if (image.isNull()) {
        m_missing = true;
        qCWarning(lcTheme) << "background picture could not be loaded:" << m_brand->backgroundAsset;
    } else {
        m_rendered = QPixmap::fromImage(std::move(image)); // adopts the pixels where it can
    }
    if (!m_missing && m_renderingSize != size())
        m_renderLater.start(0);
    update();
    Q_EMIT pictureUpdated();
}

void BrandBackground::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The first picture is started by the first paint, so that drawing it never delays the first
    // frame; later ones follow once the size has settled.
    if (!m_missing && !m_rendered.isNull())
        m_renderLater.start(kRenderDelayMs);
}

void BrandBackground::paintEvent(QPaintEvent *)
{
    // The rendered picture carries the veil already; without it, the veiled window colour stands in.
    QPainter painter(this);
    const QColor base = m_veiledColour;
    if (m_missing || m_rendered.isNull()) {
        painter.fillRect(rect(), base);
        if (!m_missing && !m_render.isRunning() && !m_renderLater.isActive())
            m_renderLater.start(0);
    } else if (isPictureReady()) {
        painter.drawPixmap(0, 0, m_rendered);
    } else {
        // The size is still settling: stretch the last picture to cover meanwhile.
        painter.fillRect(rect(), base);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(coverRect(m_rendered.deviceIndependentSize(), QSizeF(size())), m_rendered,
                           QRectF(m_rendered.rect()));
    }
}

} // namespace kavrel
