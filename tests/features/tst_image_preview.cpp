// The image viewer: start position, paging, keyboard, zoom bounds and per-page zoom, the bottom
// panel, saving, and pictures of it in a light and a dark skin.

#include "../core/fake_image_downloads.h"
#include "widget_fixture.h"
#include "blocking_wait.h"
#include "cached_gateway_image.h"
#include "decoded_image_view.h"
#include "image_preview_screen.h"
#include "widget_environment.h"
#include "preview_page.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the image viewer in a shown window and checks what it reports: index, scale, page
// geometry and child widgets found by object name. The addresses made here tie the test data
// together: init() stores a fake download body under each one, entries() puts the same ones into
// the viewer's list, and the cache between them serves the pages without a network. init() gives
// each test a new folder, fake and cache, while the themed application is created once and shared.
// Tests that change the motion setting or the skin rely on init() and cleanup() to put it back.
QString urlOf(int i)
{
    return u"https://gw.example/files/result-%1.png"_s.arg(i);
}

// The prompt ends in the 1-based position, so entry 0 ends in 1. Without a prompt the field stays
// unset, which bottomPanel() needs, and a count of 0 gives an empty list.
QList<PreviewImageEntry> entries(int count, bool withPrompt = true)
{
    QList<PreviewImageEntry> list;
    for (int i = 0; i < count; ++i) {
        PreviewImageEntry entry{urlOf(i)};
        entry.displayName = u"咏唱"_s;
        if (withPrompt)
            entry.prompt = u"黄昏下的灯塔，海浪拍打礁石，远处有归航的渔船 %1"_s.arg(i + 1);
        list << entry;
    }
    return list;
}

} // namespace

class TestImagePreview final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ThemedApp> m_app;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDownloads> m_fake;
    std::unique_ptr<ImageCacheService> m_cache;
    // Holds the environment override beyond init(), for the whole test; a test may swap it for
    // another value.
    std::unique_ptr<ScopedEnv> m_reducedMotion;

    // Sizes the viewer before showing it, so that it first appears in the layout under test. The
    // caller's local variable owns it, so it is gone before the next init() replaces the cache it
    // was given.
    std::unique_ptr<ImagePreviewScreen> open(QList<PreviewImageEntry> list, int initialIndex, bool allowSave,
                                             QSize size = {1000, 700})
    {
        auto screen = std::make_unique<ImagePreviewScreen>(*m_cache, std::move(list), initialIndex, allowSave);
        screen->resize(size);
        screen->show();
        activate(screen.get());
        return screen;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_app = std::make_unique<ThemedApp>();
        // mkpath() also succeeds when the folder already exists. The folder has to be there
        // because saving a picture doesn't create one.
        QVERIFY(QDir().mkpath(widgetPicturesFolder()));
    }

    void init()
    {
        // Assigning straight away would build the new override first and destroy the old one after
        // it, and the old one's restore would then undo the new value.
        m_reducedMotion.reset();
        m_reducedMotion = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "1");
        m_dir = std::make_unique<QTemporaryDir>();
        m_fake = std::make_unique<FakeDownloads>();
        // Four bodies cover the longest list used here, entries(4). The sample's argument runs 0,
        // 80, 160, 240, a different one for each page.
        for (int i = 0; i < 4; ++i)
            m_fake->bodies[urlOf(i)] = samplePicturePng(i * 80);
        m_cache = std::make_unique<ImageCacheService>(m_fake->downloader(), m_dir->path());
    }

    // Runs after a failed test too, so the dark skin worn by pictures() can't reach the next test.
    void cleanup() { m_app->wear(u"kavrel"_s); }

    // The start index is clamped to the list: with 4 entries, 9 becomes 3 and -3 becomes 0. An
    // empty list has no last index, and 0 is expected there too.
    void startsWithinTheList_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("current");
        QTest::newRow("in range") << 4 << 2 << 2;
        QTest::newRow("beyond the end") << 4 << 9 << 3;
        QTest::newRow("negative") << 4 << -3 << 0;
        QTest::newRow("empty") << 0 << 2 << 0;
    }
    void startsWithinTheList()
    {
        QFETCH(int, count);
        QFETCH(int, initial);
        QFETCH(int, current);
        auto screen = open(entries(count), initial, false);
        QCOMPARE(screen->currentIndex(), current);
        auto *counter = screen->findChild<QLabel *>(u"previewCounter"_s);
        // The counter is 1-based and appears from two entries up: starting at index 2 of 4 it
        // reads 3/4.
        QCOMPARE(counter->isVisible(), count > 1);
        if (count > 1)
            QCOMPARE(counter->text(), u"%1/%2"_s.arg(current + 1).arg(count));
    }

    void keysPageAndZoom()
    {
        auto screen = open(entries(3), 0, false);
        // Spies from the start, so the single signal expected at the end also shows that none of
        // the paging and zoom keys asked to close.
        QSignalSpy closing(screen.get(), &ImagePreviewScreen::closeRequested);
        auto *previous = screen->findChild<QToolButton *>(u"previewPrevious"_s);
        auto *next = screen->findChild<QToolButton *>(u"previewNext"_s);
        QVERIFY(!previous->isEnabled() && next->isEnabled());

        // Paging doesn't wrap: Left on the first page stays there.
        QTest::keyClick(screen.get(), Qt::Key_Left);
        QCOMPARE(screen->currentIndex(), 0);
        QTest::keyClick(screen.get(), Qt::Key_Right);
        QCOMPARE(screen->currentIndex(), 1);
        QVERIFY(previous->isEnabled());

        // "=" ten times stops at 5; "-" never goes below 1; "0" fits again.
        for (int i = 0; i < 10; ++i)
            QTest::keyClick(screen.get(), Qt::Key_Equal);
        QCOMPARE(screen->currentScale(), 5.0);
        // Keeping the middle in place takes a shift as well as the scale. On a page 1000 wide at
        // scale 5, the middle at 500 maps to 2500, so the shift has to be -2000.
        const QTransform zoomed = screen->transformAt(1);
        const QSizeF page = screen->pageAt(1)->size();
        // Centred on the page: the middle stays where it was.
        QCOMPARE(zoomed.map(QPointF(page.width() / 2, page.height() / 2)), QPointF(page.width() / 2, page.height() / 2));
        // A single press goes from 5.0 to 4.0, so the presses beyond the limit were dropped and
        // not stored up.
        QTest::keyClick(screen.get(), Qt::Key_Minus);
        QCOMPARE(screen->currentScale(), 4.0);

        // Each page keeps its own zoom.
        QTest::keyClick(screen.get(), Qt::Key_Right);
        QCOMPARE(screen->currentIndex(), 2);
        QCOMPARE(screen->currentScale(), 1.0);
        // Ignored on the last page. If it were remembered or wrapped round, the one Left below
        // would not land on page 1 with its scale of 4.0.
        QTest::keyClick(screen.get(), Qt::Key_Right);
        QCOMPARE(screen->currentIndex(), 2);
        QTest::keyClick(screen.get(), Qt::Key_Left);
        QCOMPARE(screen->currentScale(), 4.0);
        // The page widget must draw with the same transform that the viewer reports for it.
        QCOMPARE(screen->pageAt(1)->transform(), screen->transformAt(1));

        QTest::keyClick(screen.get(), Qt::Key_0);
        QCOMPARE(screen->currentScale(), 1.0);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(screen.get(), Qt::Key_Minus);
        QCOMPARE(screen->currentScale(), 1.0);

        QTest::keyClick(screen.get(), Qt::Key_Escape);
        QCOMPARE(closing.size(), 1);
    }

    void singleAndEmptyListsIgnoreKeys()
    {
        auto single = open(entries(1), 0, false);
        QTest::keyClick(single.get(), Qt::Key_Right);
        QTest::keyClick(single.get(), Qt::Key_Left);
        QCOMPARE(single->currentIndex(), 0);
        QVERIFY(!single->findChild<QLabel *>(u"previewCounter"_s)->isVisible());

        // Forgets whatever the one-image viewer downloaded, so that the last check covers the
        // empty viewer.
        m_fake->calls.clear();
        auto empty = open({}, 0, true);
        for (const Qt::Key key : {Qt::Key_Equal, Qt::Key_Minus, Qt::Key_0, Qt::Key_Left, Qt::Key_Right})
            QTest::keyClick(empty.get(), key);
        // Called directly, with saving allowed, to show that an empty list makes it do nothing:
        // there is no current entry to save.
        empty->_saveCurrentImage();
        QCOMPARE(empty->currentScale(), 1.0);
        QCOMPARE(empty->findChild<QLabel *>(u"previewTitle"_s)->text(), u"图片预览"_s);
        QVERIFY(empty->findChild<QLabel *>(u"previewEmptyText"_s)->isVisible());
        QVERIFY(!empty->bottomPanelShown());
        QVERIFY(m_fake->calls.isEmpty());
    }

    void pagingAnimatesThenSettles()
    {
        m_reducedMotion.reset(); // the old value is restored before the new one is set
        // Animation is on for this test alone; the next init() turns it off again.
        m_reducedMotion = std::make_unique<ScopedEnv>("KAVREL_REDUCED_MOTION", "0");
        auto screen = open(entries(3), 0, false);
        QSignalSpy settled(screen.get(), &ImagePreviewScreen::currentIndexChanged);
        screen->_move(1);
        // No events are processed between the move and this check, so the animation can't have
        // finished. The index changes when the page settles, not when the move starts.
        QCOMPARE(screen->currentIndex(), 0); // still moving
        QTRY_COMPARE(screen->currentIndex(), 1);
        QCOMPARE(settled.size(), 1);
        // Once settled, the page sits exactly at the origin of its parent, with no offset left
        // over from the slide.
        QCOMPARE(screen->pageAt(1)->geometry().topLeft(), QPoint(0, 0));
    }

    // A prompt or the save button is each enough to bring up the panel; it is hidden when both are
    // missing.
    void bottomPanel_data()
    {
        QTest::addColumn<bool>("prompt");
        QTest::addColumn<bool>("allowSave");
        QTest::addColumn<bool>("panel");
        QTest::newRow("prompt, no save") << true << false << true;
        QTest::newRow("no prompt, save") << false << true << true;
        QTest::newRow("no prompt, no save") << false << false << false;
    }
    void bottomPanel()
    {
        QFETCH(bool, prompt);
        QFETCH(bool, allowSave);
        QFETCH(bool, panel);
        auto screen = open(entries(2, prompt), 0, allowSave);
        QCOMPARE(screen->bottomPanelShown(), panel);
        QCOMPARE(screen->findChild<QPushButton *>(u"previewSave"_s)->isVisible(), allowSave);
        // The panel never covers the image: the page ends where the panel begins.
        auto *bottom = screen->findChild<QWidget *>(u"previewBottomPanel"_s);
        const QRect pageArea = screen->pageAt(0)->geometry();
        const QWidget *viewport = screen->pageAt(0)->parentWidget();
        // QRect::bottom() is top + height - 1, hence the + 1: a page at top 0 and 500 high has its
        // bottom at 499, and the panel starts at 500. Without a panel the page reaches the end of
        // its parent.
        QCOMPARE(pageArea.bottom() + 1, panel ? bottom->geometry().top() : viewport->height());
        QCOMPARE(pageArea.height() + (panel ? bottom->height() : 0), viewport->height());
    }

    void localFileIsShownWithoutSave()
    {
        const QString file = m_dir->filePath(u"reference.png"_s);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(pngBytes(Qt::darkCyan, {300, 200}));
        // Closed before the viewer opens, so that the written bytes have reached the file it
        // reads.
        out.close();
        PreviewImageEntry entry;
        // The blanks around the path are deliberate: a frame appears below only if the viewer
        // trims them.
        entry.localPath = u"  "_s + file + u" "_s;
        entry.displayName = u"参考图详情"_s;
        auto screen = open({entry}, 0, true);
        PreviewPage *page = screen->pageAt(0);
        // A page holds one kind of image view: a local entry has the local one and no gateway one.
        QVERIFY(page && page->localImage() && !page->gatewayImage());
        QTRY_VERIFY(page->localImage()->hasFrame());
        // Saving was allowed when the viewer was opened, yet a local file can't be saved from it.
        // With no prompt either, the panel has nothing to show.
        QVERIFY(!screen->canSaveCurrent());
        QVERIFY(!screen->bottomPanelShown());
        QVERIFY(m_fake->calls.isEmpty());
    }

    void gatewayImagesAreDecodedForThePage()
    {
        auto screen = open(entries(1), 0, false, {1000, 700});
        CachedGatewayImage *image = screen->pageAt(0)->gatewayImage();
        QCOMPARE(image->config().fit, ImageFit::contain);
        QVERIFY(!image->config().showDownloadButton);
        // The decode width follows the page but is clamped: a window 1000 wide asks for 1080, and
        // 3000 wide is cut to 2160.
        QCOMPARE(image->config().cacheWidth, std::optional<int>(1080)); // the lower bound
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::shown);
        screen->resize(3000, 900);
        QTRY_COMPARE(image->config().cacheWidth, std::optional<int>(2160)); // the upper bound
    }

    void saveRunsTheSaveFlow()
    {
        auto screen = open(entries(2), 1, true);
        int asked = 0;
        // The chooser captures these by reference, so filling in the answer later changes what the
        // same chooser returns. Unset stands for a cancelled dialog.
        std::optional<QString> answer;
        std::optional<QString> suggested;
        screen->setSaveLocationChooser([&](const SaveFileRequest &request) {
            ++asked;
            suggested = request.suggestedName;
            return answer;
        });
        // Drops the downloads recorded while the viewer opened, so that the check after the
        // cancelled save isn't upset by them.
        m_fake->calls.clear();
        // Cancelled: nothing is downloaded.
        QTest::mouseClick(screen->findChild<QPushButton *>(u"previewSave"_s), Qt::LeftButton);
        QTRY_VERIFY(!screen->saving());
        QCOMPARE(asked, 1);
        // The viewer started at index 1, so the suggested name has to come from that entry's
        // address and not from the first.
        QCOMPARE(suggested, ImageCacheService::_downloadFileName(urlOf(1)));
        QVERIFY(m_fake->calls.isEmpty());

        answer = m_dir->filePath(u"saved.png"_s);
        QTest::mouseClick(screen->findChild<QPushButton *>(u"previewSave"_s), Qt::LeftButton);
        QTRY_VERIFY(!screen->saving());
        QVERIFY(QFile::exists(*answer));
    }

    // The save button is reached with Tab and pressed with Enter; the platform's save key saves
    // from anywhere in the viewer.
    void saveFromTheKeyboard()
    {
        auto screen = open(entries(2), 0, true, {900, 640});
        int asked = 0;
        screen->setSaveLocationChooser([&](const SaveFileRequest &) {
            ++asked;
            return std::optional<QString>();
        });
        QTest::keySequence(screen.get(), QKeySequence::Save);
        QTRY_COMPARE(asked, 1);
        // The first save must be over before the second is started from the button.
        QTRY_VERIFY(!screen->saving());

        auto *save = screen->findChild<QPushButton *>(u"previewSave"_s);
        // The limit of 12 ends the search if Tab never reaches the button; the comparison below
        // then fails instead of the loop running forever.
        for (int tabs = 0; tabs < 12 && QApplication::focusWidget() != save; ++tabs)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), save);
        QTest::keyClick(save, Qt::Key_Return);
        QTRY_COMPARE(asked, 2);
        QTRY_VERIFY(!screen->saving());
        // Qt's buttons use the arrow keys themselves to move the focus, so the viewer has to take
        // the key even while the button has it.
        QTest::keyClick(save, Qt::Key_Right); // the arrow keys still page the images
        QCOMPARE(screen->currentIndex(), 1);
    }

    void layouts_data()
    {
        // The two sides of the limit: 840 is the first width that counts as wide.
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("buttons");
        QTest::newRow("wide") << 840 << true;
        QTest::newRow("narrow") << 839 << false;
    }
    void layouts()
    {
        QFETCH(int, width);
        QFETCH(bool, buttons);
        auto screen = open(entries(3), 1, false, {width, 700});
        QCOMPARE(screen->isWide(), buttons);
        QCOMPARE(screen->findChild<QToolButton *>(u"previewZoomIn"_s)->isVisible(), buttons);
        QTest::keyClick(screen.get(), Qt::Key_Right); // keys work in both layouts
        QCOMPARE(screen->currentIndex(), 2);
    }

    void narrowLayoutSwipes()
    {
        auto screen = open(entries(3), 0, false, {600, 700});
        QWidget *page = screen->pageAt(0);
        const QPoint start = page->rect().center();
        QTest::mousePress(page, Qt::LeftButton, {}, start);
        // Dragging 200 to the left, a third of the 600 px window, is enough to reach the next
        // page. Motion is reduced, so the index can be checked right after the release.
        QTest::mouseMove(page, start - QPoint(200, 0));
        QTest::mouseRelease(page, Qt::LeftButton, {}, start - QPoint(200, 0));
        QCOMPARE(screen->currentIndex(), 1);
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::newRow("light") << u"kavrel"_s;
        QTest::newRow("dark") << u"tiraske"_s;
    }
    void pictures()
    {
        QFETCH(QString, skin);
        m_app->wear(skin);
        auto screen = open(entries(4), 1, true, {1000, 640});
        // Waits for the decoded image, as an earlier grab could catch the page before its picture
        // is there.
        QTRY_COMPARE(screen->pageAt(1)->gatewayImage()->state(), CachedGatewayImage::State::shown);
        QTest::qWait(50);
        QVERIFY(screen->grab().save(QDir(widgetPicturesFolder()).filePath(u"preview-%1.png"_s.arg(skin))));

        // At 900 px, the prompt panel under the whole image.
        auto narrow = open(entries(4), 1, true, {900, 640});
        QTRY_COMPARE(narrow->pageAt(1)->gatewayImage()->state(), CachedGatewayImage::State::shown);
        QTest::qWait(50);
        QVERIFY(narrow->grab().save(QDir(widgetPicturesFolder()).filePath(u"preview-900-%1.png"_s.arg(skin))));

        // Grabbed without waiting, since an empty list has no image to load.
        auto empty = open({}, 0, false, {600, 400});
        QVERIFY(empty->grab().save(QDir(widgetPicturesFolder()).filePath(u"preview-empty-%1.png"_s.arg(skin))));

        // Every Chinese text shown has glyphs in the fonts it is drawn with.
        for (QWidget *shown : {static_cast<QWidget *>(screen.get()), static_cast<QWidget *>(empty.get())}) {
            for (QLabel *label : shown->findChildren<QLabel *>()) {
                if (label->isVisible())
                    QVERIFY2(missingGlyphs(label->font(), label->text()).isEmpty(), qPrintable(label->text()));
            }
            // The common base class finds push buttons and tool buttons alike. Tooltips are
            // checked as well, since a button may carry its words there alone.
            for (QAbstractButton *button : shown->findChildren<QAbstractButton *>()) {
                for (const QString &text : {button->text(), button->toolTip()})
                    QVERIFY2(missingGlyphs(button->font(), text).isEmpty(), qPrintable(text));
            }
        }
        // The prompt is checked against the theme's own bodyMedium font rather than through a
        // label. Reading the value is fine because entries() fills in a prompt by default.
        const TextStyle &prompt = activeTheme().textStyle(TextRole::bodyMedium);
        QVERIFY(missingGlyphs(prompt.font, entries(1).first().prompt.value()).isEmpty());
    }
};

QTEST_MAIN(TestImagePreview)
#include "tst_image_preview.moc"
