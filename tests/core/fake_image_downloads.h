#pragma once

// A stand-in for the gateway client's download, for tests of the image cache and the image views.

#include "gateway_exception.h"
#include "image_cache_service.h"

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QSet>
#include <QStringList>

#include <QCoroTimer>

#include <chrono>

namespace kavrel::test {

/// A PNG picture of `size` filled with `colour`.
inline QByteArray pngBytes(QColor colour = Qt::red, QSize size = {4, 4})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// A PNG picture for people to look at: a diagonal gradient from `hue` with a light disc and a
/// dark hill, so that fit and cropping show.
inline QByteArray samplePicturePng(int hue, QSize size = {640, 400})
{
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, size.width(), size.height());
    sky.setColorAt(0, QColor::fromHsv(hue % 360, 120, 250));
    sky.setColorAt(1, QColor::fromHsv((hue + 60) % 360, 200, 150));
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromHsv((hue + 30) % 360, 40, 255));
    painter.drawEllipse(QPointF(size.width() * 0.7, size.height() * 0.3), size.height() * 0.14, size.height() * 0.14);
    painter.setBrush(QColor::fromHsv((hue + 180) % 360, 160, 90));
    painter.drawEllipse(QPointF(size.width() * 0.3, size.height() * 1.05), size.width() * 0.5, size.height() * 0.45);
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

/// Serves bodies by URL; an unknown URL fails as the gateway client does ("下载失败。", 404). It
/// notes every call and whether two downloads ever wrote the same file at the same time.
class FakeDownloads
{
public:
    QHash<QString, QByteArray> bodies;
    int delayMs = 0;
    QStringList calls;
    bool sharedDestination = false;

    ImageDownloader downloader()
    {
        return [this](QString url, QString destination) { return download(std::move(url), std::move(destination)); };
    }

private:
    QCoro::Task<QString> download(QString url, QString destination)
    {
        calls << url;
        sharedDestination = sharedDestination || m_active.contains(destination);
        m_active.insert(destination);
        if (delayMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(delayMs));
        m_active.remove(destination);
        const auto body = bodies.constFind(url);
        if (body == bodies.constEnd())
            throw GatewayException(QStringLiteral("下载失败。"), 404);
        QFile file(destination);
        if (!file.open(QIODevice::WriteOnly))
            throw GatewayException(QStringLiteral("下载失败。"));
        file.write(*body);
        co_return destination;
    }

    QSet<QString> m_active;
};

} // namespace kavrel::test
