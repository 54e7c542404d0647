// Renders the image views (a grid of cached images, the loading and error boxes, the download
// button, avatars), the saved-file notice and the save dialog in a light and a dark skin to PNG
// files under the build folder ("tests/widget-pictures"), and checks that their Chinese texts have
// glyphs in the fonts they are drawn with.

#include "../core/fake_image_downloads.h"
#include "action_bottom_notice.h"
#include "blocking_wait.h"
#include "cached_gateway_image.h"
#include "frontend_dialog.h"
#include "frontend_save_dialog.h"
#include "gateway_avatar.h"
#include "widget_environment.h"
#include "widget_fixture.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Used both to fill the fake's bodies and to configure the views, so the two sides always agree on
// the key.
QString urlOf(int i)
{
    return u"https://gw.example/files/grid-%1.png"_s.arg(i);
}

// Suspends before throwing, so the failure arrives after the save call has returned, as a real one
// would.
QCoro::Task<void> failing()
{
    co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    throw GatewayException(u"作品名称不能超过 40 个字符。"_s);
}

} // namespace

class TestImageViewPictures final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ThemedApp> m_app;

    // QVERIFY2 returns from the function it stands in, so a missing glyph ends this helper and
    // marks the test failed, while the caller carries on.
    static void checkGlyphs(QWidget *root)
    {
        for (QLabel *label : root->findChildren<QLabel *>()) {
            // Hidden labels are skipped, whereas the buttons below are checked whether visible or
            // not, tooltips included.
            if (label->isVisible())
                QVERIFY2(missingGlyphs(label->font(), label->text()).isEmpty(), qPrintable(label->text()));
        }
        for (QAbstractButton *button : root->findChildren<QAbstractButton *>()) {
            for (const QString &text : {button->text(), button->toolTip()})
                QVERIFY2(missingGlyphs(button->font(), text).isEmpty(), qPrintable(text));
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_app = std::make_unique<ThemedApp>();
        // mkpath also succeeds when the folder is already there, so repeated runs are fine.
        QVERIFY(QDir().mkpath(widgetPicturesFolder()));
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("light") << u"kavrel"_s;
        QTest::newRow("dark") << u"quenfield"_s;
    }
    void pictures()
    {
        QFETCH(QString, skin);
        const ScopedEnv still("KAVREL_REDUCED_MOTION", "1");
        // Worn before the card radius is read and any widget is built, so both come from this
        // row's skin.
        m_app->wear(skin);
        // The folder, the fake and the cache are declared before the window, so they are destroyed
        // after the views that use them.
        QTemporaryDir dir;
        FakeDownloads fake;
        // Even images are 640 by 400 and odd ones 400 by 640, so the square views have to fit both
        // landscape and portrait pictures.
        for (int i = 0; i < 6; ++i)
            fake.bodies[urlOf(i)] = samplePicturePng(i * 55, i % 2 ? QSize(400, 640) : QSize(640, 400));
        fake.delayMs = 0;
        ImageCacheService cache(fake.downloader(), dir.path());

        auto window = openWindow({760, 620});
        auto *grid = new QGridLayout(window.get());
        grid->setContentsMargins(16, 16, 16, 16);
        grid->setSpacing(12);
        const qreal radius = activeTheme().brand().cardRadius;
        QList<CachedGatewayImage *> images;
        for (int i = 0; i < 6; ++i) {
            CachedGatewayImage::Config config{.url = urlOf(i), .width = 160, .height = 160};
            // Image 2 is landscape: fitted whole into 160 by 160 it takes 160 by 100 and leaves
            // bands, while the others fill the square and lose their edges.
            config.fit = i == 2 ? ImageFit::contain : ImageFit::cover;
            config.borderRadius = radius;
            config.showDownloadButton = i == 0;
            config.cacheWidth = 180;
            images << new CachedGatewayImage(cache, config, window.get());
            // Four columns: images 0 to 3 fill the first row, 4 and 5 start the second, which
            // leaves its columns 2 and 3 for the failing and the loading view.
            grid->addWidget(images.last(), i / 4, i % 4);
        }
        // A view whose download fails (the error box), and one still loading (the placeholder).
        auto *broken = new CachedGatewayImage(
            cache, {.url = u"https://gw.example/files/missing.png"_s, .width = 160, .height = 160,
                    .borderRadius = radius},
            window.get());
        // With an hour between retries the view stays in its failed state for the picture.
        broken->setRetryStep(std::chrono::hours(1));
        grid->addWidget(broken, 1, 2);
        fake.delayMs = 1500; // still loading when the picture is taken
        fake.bodies[u"https://gw.example/files/slow.png"_s] = samplePicturePng(300);
        auto *loading = new CachedGatewayImage(
            cache, {.url = u"https://gw.example/files/slow.png"_s, .width = 160, .height = 160,
                    .borderRadius = radius},
            window.get());
        grid->addWidget(loading, 1, 3);

        auto *avatars = new QWidget(window.get());
        auto *row = new QHBoxLayout(avatars);
        // The three avatars cover a picture address, a name with leading spaces, and a fallback
        // text.
        row->addWidget(new GatewayAvatar(cache, {.avatarUrl = urlOf(1), .name = u"Lin"_s, .radius = 24}));
        row->addWidget(new GatewayAvatar(cache, {.name = u"  林小雨"_s, .radius = 24, .fallbackText = u"?"_s}));
        row->addWidget(new GatewayAvatar(cache, {.name = u""_s, .radius = 24, .fallbackText = u"访客"_s}));
        row->addStretch();
        grid->addWidget(avatars, 2, 0, 1, 4);
        window->show();

        // Waits for each grid image in turn, so the picture never catches one half loaded.
        for (CachedGatewayImage *image : std::as_const(images))
            QTRY_COMPARE(image->state(), CachedGatewayImage::State::shown);
        QTRY_COMPARE(broken->state(), CachedGatewayImage::State::failed);
        // Checked once, without polling: the waits above have to finish within the slow download's
        // 1500 ms.
        QCOMPARE(loading->state(), CachedGatewayImage::State::loading);
        QVERIFY(images.first()->downloadButton()->isVisible());

        // The path is only sample text for the notice and nothing presses its button, so the
        // action is left empty.
        showActionBottomNotice(window.get(), u"已保存：/home/lin/下载/kavrel-7c6eae69.png"_s, u"打开文件夹"_s, {});
        // Lets the event loop lay out and paint the new notice before the window is grabbed.
        QTest::qWait(30);
        QVERIFY(window->grab().save(QDir(widgetPicturesFolder()).filePath(u"image-views-%1.png"_s.arg(skin))));
        checkGlyphs(window.get());

        // The save dialog after a failed save.
        auto *name = new QLineEdit(u"黄昏下的灯塔"_s);
        // The lambda starts a fresh failing task for each save, since a task can be awaited for
        // one run only.
        QCoro::Task<bool> dialog = FrontendSaveDialog::open(window.get(), u"重命名作品"_s, {name}, [] { return failing(); });
        auto *route = window->findChild<FrontendDialogRoute *>();
        QVERIFY(route);
        auto *page = qobject_cast<FrontendSaveDialog *>(route->page());
        page->_save();
        // The error appears only after the action's 10 ms pause, so this polls while events run.
        QTRY_VERIFY(page->error().has_value());
        QTest::qWait(30);
        QVERIFY(window->grab().save(QDir(widgetPicturesFolder()).filePath(u"save-dialog-%1.png"_s.arg(skin))));
        // Only the dialog is checked here; the views behind it were checked after the first
        // picture.
        checkGlyphs(route);
        // The failed save left the dialog open, so it is closed by hand; the result 0 reaches the
        // awaited task as false.
        route->done(0);
        QVERIFY(!blockingWait(std::move(dialog)));
        // Nothing is left running when the test ends.
        QTRY_COMPARE(loading->state(), CachedGatewayImage::State::shown);
    }
};

QTEST_MAIN(TestImageViewPictures)
#include "tst_image_view_pictures.moc"
