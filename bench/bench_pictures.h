#pragma once

// Pictures for the image benchmarks: distinct, cheap to make, and costly enough to decode.

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QStringList>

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

/// Gives every address of `urls` a file in the image cache folder `cacheFolder` (named by
/// `cacheFileName(url)`): links to `distinct` pictures of 1024 px written into `scratch`, so the disk
/// stays small. False when a picture could not be written.
template <class CacheFileName>
bool linkCachedPictures(const QString &cacheFolder, const QDir &scratch, const QStringList &urls, int distinct,
                        CacheFileName cacheFileName)
{
    QStringList pictures;
    for (int i = 0; i < distinct; ++i) {
        const QString path = scratch.filePath(QStringLiteral("picture-%1.jpg").arg(i));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(gradientJpeg(i, 1024)) < 0)
            return false;
        pictures << path;
    }
    for (qsizetype i = 0; i < urls.size(); ++i)
        QFile::link(pictures[i % pictures.size()], cacheFolder + QLatin1Char('/') + cacheFileName(urls[i]));
    return true;
}

} // namespace kavrel::bench
