/*
 * Draws pictures whose content is fixed by a hash of the prompt. The hash bytes pick colours,
 * positions and shapes; everything is painted on a small canvas, which encode() then enlarges to
 * the requested size and writes in the requested format. New pictures start from a gradient or a
 * transparent canvas, edited ones from the scaled source, and both then share paintShapes() and
 * encode(). An empty result means that encoding failed.
 */
#include "image_drawing.h"

#include <QBuffer>
#include <QColor>
#include <QCryptographicHash>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace kavrel::sim {

namespace {

// The most pixels drawn on either side; larger images are this canvas scaled up.
constexpr int kCanvasSide = 320;
// Each shape starts five seed bytes after the previous one, so the last reads up to index 63 and
// the 32-byte seed is used twice over. Another count changes the picture of each prompt.
constexpr int kShapeCount = 12;

// 32 bytes that steer every choice of the drawing.
QByteArray seedOf(const QString &prompt)
{
    return QCryptographicHash::hash(prompt.toUtf8(), QCryptographicHash::Sha256);
}

// Indexes past the end wrap around: 35 reads byte 3. The cast keeps bytes above 127 from turning
// negative where char is signed.
int seedByte(const QByteArray &seed, int index)
{
    return static_cast<unsigned char>(seed.at(index % seed.size()));
}

QColor seedColor(const QByteArray &seed, int index, int alpha = 255)
{
    // Hue covers 0 to 359, saturation 110 to 239 and value 150 to 249, so no colour comes out
    // nearly grey or black.
    QColor color = QColor::fromHsv(seedByte(seed, index) * 359 / 255, 110 + seedByte(seed, index + 1) % 130,
                                   150 + seedByte(seed, index + 2) % 100);
    color.setAlpha(alpha);
    return color;
}

// A 1024x512 target gives a 320x160 canvas. The lower bound of 1 matters for very thin images:
// 2000x3 would otherwise round to a height of 0, which cannot be painted on.
QSize canvasSizeFor(const QSize &target)
{
    const int longest = std::max(target.width(), target.height());
    if (longest <= kCanvasSide)
        return target;
    return {std::max(1, target.width() * kCanvasSide / longest), std::max(1, target.height() * kCanvasSide / longest)};
}

void paintShapes(QImage &canvas, const QByteArray &seed)
{
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal w = canvas.width();
    const qreal h = canvas.height();
    for (int i = 0; i < kShapeCount; ++i) {
        const int base = 3 + i * 5;
        const qreal x = w * seedByte(seed, base) / 255.0;
        const qreal y = h * seedByte(seed, base + 1) / 255.0;
        // Between 8 and 43 percent of the shorter side. The centre may lie on the border, where
        // the canvas clips the shape.
        const qreal extent = std::min(w, h) * (0.08 + 0.35 * seedByte(seed, base + 2) / 255.0);
        painter.setBrush(seedColor(seed, base + 3, 170));
        const QRectF box(x - extent / 2, y - extent / 2, extent, extent);
        switch (seedByte(seed, base + 4) % 3) {
        case 0:
            painter.drawEllipse(box);
            break;
        case 1:
            painter.drawRoundedRect(box, extent / 6, extent / 6);
            break;
        default:
            painter.drawPolygon(QPolygonF{{box.center().x(), box.top()}, box.bottomRight(), box.bottomLeft()});
            break;
        }
    }
}

int encoderQuality(const QString &quality)
{
    if (quality == QLatin1String("low"))
        return 50;
    if (quality == QLatin1String("medium"))
        return 75;
    if (quality == QLatin1String("high"))
        return 92;
    return 85;
}

QByteArray encode(const QImage &canvas, const ImageLook &look)
{
    QImage image = canvas.scaled(look.size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (look.format == QLatin1String("jpeg")) {
        // JPEG has no alpha: what is transparent becomes white, not black.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white);
        // The temporary painter ends with this statement, before `flat` is assigned on.
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, look.format.toLatin1());
    writer.setQuality(encoderQuality(look.quality));
    if (!writer.write(image))
        return {};
    return bytes;
}

} // namespace

QByteArray drawImage(const QString &prompt, const ImageLook &look)
{
    const QByteArray seed = seedOf(prompt);
    QImage canvas(canvasSizeFor(look.size), QImage::Format_ARGB32_Premultiplied);
    if (look.transparent) {
        canvas.fill(Qt::transparent);
    } else {
        // The inner block ends this painter before paintShapes() opens its own; a QImage takes
        // only one active painter at a time.
        QPainter painter(&canvas);
        QLinearGradient gradient(0, 0, canvas.width(), canvas.height());
        gradient.setColorAt(0, seedColor(seed, 0));
        gradient.setColorAt(1, seedColor(seed, 1));
        painter.fillRect(canvas.rect(), gradient);
    }
    paintShapes(canvas, seed);
    return encode(canvas, look);
}

QByteArray drawEditedImage(const QImage &source, const QString &prompt, const ImageLook &look)
{
    // The source is stretched to the target's proportions, not cropped. The conversion gives it an
    // alpha channel whatever format it came in.
    QImage canvas = source.scaled(canvasSizeFor(look.size), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (!look.transparent) {
        // An opaque result: whatever the source left see-through becomes white.
        QImage flat(canvas.size(), QImage::Format_ARGB32_Premultiplied);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, canvas);
        canvas = flat;
    }
    paintShapes(canvas, seedOf(prompt));
    return encode(canvas, look);
}

} // namespace kavrel::sim
