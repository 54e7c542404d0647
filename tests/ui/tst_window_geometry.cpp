// Where the window opens: fitted to the screen's free area, centred, never below its minimum.

#include "window_geometry.h"

#include <QTest>

using namespace kavrel;

class WindowGeometryTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fitted_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("expected");
        const QMargins titleBar(0, 30, 0, 0);
        // A 1366 x 768 screen with a 40 px task bar: the whole window, title bar included, fits.
        QTest::newRow("1366x768 laptop") << QRect(0, 0, 1366, 728) << titleBar << QRect(43, 30, 1280, 698);
        QTest::newRow("full HD") << QRect(0, 0, 1920, 1040) << titleBar << QRect(320, 125, 1280, 820);
        QTest::newRow("second screen") << QRect(1920, 0, 1600, 900) << QMargins() << QRect(2080, 40, 1280, 820);
        QTest::newRow("smaller than the minimum") << QRect(0, 0, 600, 400) << QMargins() << QRect(0, 0, 640, 480);
    }
    void fitted()
    {
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, expected);
        QCOMPARE(fittedWindowGeometry({1280, 820}, {640, 480}, available, frame), expected);
    }
};

QTEST_MAIN(WindowGeometryTest)
#include "tst_window_geometry.moc"
