// Rounded panels (card and pill outlines) stretched from a small cached picture look exactly like
// the rounded rectangle path they stand for, at any size, border and device pixel ratio.

#include "rounded_panel.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTest>

using namespace kavrel;

namespace {

/// The panel painted as a path: what the panel must look like.
QImage pathPicture(QSize size, qreal ratio, const RoundedPanel &panel, QPoint at)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal inset = panel.borderWidth / 2;
    QPainterPath outline;
    outline.addRoundedRect(QRectF(QRect(at, size - QSize(at.x(), at.y()) * 2)).adjusted(inset, inset, -inset, -inset),
                           panel.radius, panel.radius);
    painter.fillPath(outline, panel.fill);
    if (panel.borderWidth > 0) {
        painter.setPen(QPen(panel.border, panel.borderWidth));
        painter.drawPath(outline);
    }
    return image;
}

QImage panelPicture(QSize size, qreal ratio, const RoundedPanel &panel, QPoint at)
{
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    paintRoundedPanel(painter, QRect(at, size - QSize(at.x(), at.y()) * 2), panel);
    return image;
}

/// The largest difference of one colour channel between two pictures of the same size.
int largestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

} // namespace

class TestRoundedPanel final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void looksLikeThePath_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<qreal>("radius");
        QTest::addColumn<qreal>("border");
        QTest::addColumn<QColor>("fill");
        // Cards of the gallery and the history, a pill, and shapes where an axis is not stretched.
        const QColor translucent = QColor::fromRgbF(0.2f, 0.4f, 0.6f, 0.8f);
        QTest::newRow("gallery card") << QSize(430, 460) << 1.0 << 12.0 << 1.4 << translucent;
        QTest::newRow("history card at 2x") << QSize(300, 520) << 2.0 << 16.0 << 1.5 << QColor(Qt::white);
        QTest::newRow("pill") << QSize(64, 24) << 1.0 << 11.5 << 1.0 << translucent;
        QTest::newRow("pill at 2x") << QSize(64, 24) << 2.0 << 11.5 << 1.0 << translucent;
        QTest::newRow("narrower than two corners") << QSize(20, 200) << 1.0 << 12.0 << 1.4 << translucent;
        QTest::newRow("one slice wide") << QSize(31, 31) << 1.0 << 12.0 << 1.4 << translucent;
        QTest::newRow("no border") << QSize(120, 90) << 1.0 << 8.0 << 0.0 << translucent;
        QTest::newRow("fractional ratio (painted as a path)") << QSize(200, 120) << 1.5 << 12.0 << 1.4 << translucent;
    }
    void looksLikeThePath()
    {
        QFETCH(QSize, size);
        QFETCH(qreal, ratio);
        QFETCH(qreal, radius);
        QFETCH(qreal, border);
        QFETCH(QColor, fill);
        const RoundedPanel panel{radius, fill, QColor::fromRgbF(0.9f, 0.3f, 0.1f, 0.55f), border};
        // Drawn in the middle of a larger picture, at an offset, as a card is inside its list.
        const QSize picture = size + QSize(14, 14);
        const QPoint at(7, 7);
        const QImage expected = pathPicture(picture, ratio, panel, at);
        // Twice: the second time from the cached picture.
        for (int round = 0; round < 2; ++round) {
            const int difference = largestDifference(panelPicture(picture, ratio, panel, at), expected);
            QVERIFY2(difference <= 2, qPrintable(QString::number(difference)));
        }
    }
};

QTEST_MAIN(TestRoundedPanel)
#include "tst_rounded_panel.moc"
