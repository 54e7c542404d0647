#include "app_assets.h"

#include <QImage>
#include <QTest>

using namespace kavrel;

class AppAssetsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The icon compiled in as pixels is the picture in assets/icon.png, pixel for pixel.
    void iconIsTheAssetsPicture()
    {
        const QImage expected =
            QImage(QStringLiteral(KAVREL_ASSETS_DIR "/icon.png")).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QVERIFY(!expected.isNull());
        const QImage icon = appIcon().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(icon.size(), expected.size());
        QVERIFY(icon == expected);
    }
};

QTEST_MAIN(AppAssetsTest)
#include "tst_app_assets.moc"
