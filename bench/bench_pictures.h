#pragma once

// Pictures for the image benchmarks: distinct, cheap to make, and costly enough to decode.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace kavrel::bench {

/// A `side` x `side` JPEG: a diagonal gradient whose hues follow `seed`, with a white disc.
inline QByteArray gradientJpeg(int seed, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 140, 240));
    gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 90) % 360, 200, 120));
    painter.fillRect(image.rect(), gradient);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(side * (0.3 + 0.02 * (seed % 20)), side * 0.34), side * 0.15, side * 0.15);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 88);
    return bytes;
}

} // namespace kavrel::bench
