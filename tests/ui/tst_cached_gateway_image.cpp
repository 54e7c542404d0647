// The gateway image views: loading through the cache, the retry schedule, tap to retry, inline
// images, decoding bounds, hidden and overtaken views, and the letter avatar.

#include "../core/fake_image_downloads.h"
#include "cached_gateway_image.h"
#include "gateway_avatar.h"
#include "image_cache_service.h"
#include "ui_test_support.h"
#include "widget_fixture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSemaphore>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kUrl = u"https://gw.example/files/result.png"_s;

QString dataUri(const QByteArray &bytes)
{
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

} // namespace

class TestCachedGatewayImage final : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ThemedApp> m_app;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeDownloads> m_fake;
    std::unique_ptr<ImageCacheService> m_cache;
    std::unique_ptr<QWidget> m_window;

    CachedGatewayImage *makeImage(CachedGatewayImage::Config config)
    {
        if (!config.width)
            config.width = 200;
        auto *image = new CachedGatewayImage(*m_cache, std::move(config), m_window.get());
        image->setRetryStep(20ms);
        image->move(10, 10);
        image->show();
        return image;
    }

private Q_SLOTS:
    void initTestCase() { m_app = std::make_unique<ThemedApp>(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_fake = std::make_unique<FakeDownloads>();
        m_cache = std::make_unique<ImageCacheService>(m_fake->downloader(), m_dir->path());
        m_window = openWindow({400, 400});
    }

    void cleanup()
    {
        m_window.reset();
        m_cache.reset();
    }

    void showsTheCachedFileDecodedAtItsWidth()
    {
        m_fake->bodies[kUrl] = pngBytes(Qt::green, {400, 200});
        CachedGatewayImage *image = makeImage({.url = kUrl, .height = 120, .cacheWidth = 100});
        QCOMPARE(image->state(), CachedGatewayImage::State::loading);
        QCOMPARE(image->size(), QSize(200, 120));
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::shown);
        // Decoded at the decode width, never at full size.
        QCOMPARE(image->imageView()->frame().size(), QSize(100, 50));
        QCOMPARE(image->imageView()->naturalSize(), QSize(400, 200));
        QCOMPARE(m_fake->calls, QStringList{kUrl});
    }

    void retriesTwiceThenWaitsForATap()
    {
        QElapsedTimer clock;
        clock.start();
        CachedGatewayImage *image = makeImage({.url = kUrl});
        image->setRetryStep(40ms);
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::failed);
        QVERIFY(image->retryPending());
        // The first load, then after one step, then after two more. Polled finely, so that the
        // times read are those of the calls.
        const auto waitForCalls = [this](qsizetype count) {
            QElapsedTimer waited;
            waited.start();
            while (m_fake->calls.size() < count && waited.elapsed() < 5000)
                QTest::qWait(2);
            return m_fake->calls.size() == count;
        };
        QVERIFY(waitForCalls(2));
        const qint64 first = clock.elapsed();
        // Coarse timers may fire up to 5 % early.
        QVERIFY2(first >= 38, qPrintable(QString::number(first)));
        QVERIFY(waitForCalls(3));
        QVERIFY2(clock.elapsed() - first >= 76, qPrintable(QString::number(clock.elapsed() - first)));
        QTRY_VERIFY(!image->retryPending() && image->state() == CachedGatewayImage::State::failed);
        QCOMPARE(image->retryAttempts(), 2);
        QTest::qWait(150);
        QCOMPARE(m_fake->calls.size(), 3);

        // The image is there now; a tap fetches it at once and starts the count again.
        m_fake->bodies[kUrl] = pngBytes();
        QTest::mouseClick(image, Qt::LeftButton, {}, image->rect().center());
        QCOMPARE(image->retryAttempts(), 0);
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::shown);
        QCOMPARE(m_fake->calls.size(), 4);
    }

    void tapRefreshesAPresentFile()
    {
        // A file that is on disk but cannot be decoded: the tap must download again, not reuse it.
        QByteArray damaged = pngBytes().left(8) + QByteArray(64, 'x');
        m_fake->bodies[kUrl] = damaged;
        CachedGatewayImage *image = makeImage({.url = kUrl});
        image->setRetryStep(10s);
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::failed);
        QVERIFY(image->retryPending());
        m_fake->bodies[kUrl] = pngBytes(Qt::blue);
        image->retryNow();
        QVERIFY(!image->retryPending());
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::shown);
        QCOMPARE(m_fake->calls.size(), 2);
        QCOMPARE(image->imageView()->frame().toImage().pixelColor(1, 1), QColor(Qt::blue));
    }

    void newUrlRestartsOtherChangesDoNot()
    {
        CachedGatewayImage *image = makeImage({.url = kUrl});
        // Right after the first retry, a long unit keeps the second one pending while the address changes.
        QElapsedTimer waited;
        waited.start();
        while (image->retryAttempts() < 1 && waited.elapsed() < 5000)
            QTest::qWait(1);
        image->setRetryStep(10s);
        QCOMPARE(image->retryAttempts(), 1);
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::failed);

        const QString other = u"https://gw.example/files/other.png"_s;
        m_fake->bodies[other] = pngBytes();
        CachedGatewayImage::Config config = image->config();
        config.url = other;
        image->setConfig(config);
        QCOMPARE(image->retryAttempts(), 0);
        QVERIFY(!image->retryPending());
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::shown);
        const qsizetype calls = m_fake->calls.size();

        config.borderRadius = 12;
        config.showDownloadButton = true;
        image->setConfig(config);
        QTest::qWait(50);
        QCOMPARE(m_fake->calls.size(), calls);
        QCOMPARE(image->state(), CachedGatewayImage::State::shown);
        QVERIFY(image->downloadButton() && image->downloadButton()->isVisible());
        QCOMPARE(image->downloadButton()->toolTip(), u"下载到手机"_s);
    }

    void anotherPictureAfterTheFadeEnded()
    {
        // The fade-in animation deletes itself when it ends; showing the next picture later (a card
        // rebound to another post) must not touch it.
        const ScopedEnv motion("KAVREL_REDUCED_MOTION", "0");
        m_fake->bodies[kUrl] = pngBytes(Qt::green);
        CachedGatewayImage *image = makeImage({.url = kUrl});
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::shown);
        QTest::qWait(400); // the fade is over
        const QString other = u"https://gw.example/files/other.png"_s;
        m_fake->bodies[other] = pngBytes(Qt::blue);
        CachedGatewayImage::Config config = image->config();
        config.url = other;
        image->setConfig(config);
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::shown);
        QTRY_COMPARE(image->imageView()->frame().toImage().pixelColor(1, 1), QColor(Qt::blue));
    }

    void hiddenViewLetsItsPictureGo()
    {
        m_fake->bodies[kUrl] = pngBytes(Qt::green, {200, 100});
        CachedGatewayImage *image = makeImage({.url = kUrl, .height = 100});
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::shown);
        DecodedImageView *view = image->imageView();
        image->hide();
        QVERIFY(!view->hasFrame());
        image->show();
        QVERIFY(view->hasFrame()); // from the cache, at once
        QCOMPARE(view->frame().toImage().pixelColor(1, 1), QColor(Qt::green));

        // Given another picture while hidden (a spare card rebound): nothing is decoded until it
        // is shown.
        const QString other = u"https://gw.example/files/other.png"_s;
        m_fake->bodies[other] = pngBytes(Qt::blue, {200, 100});
        image->hide();
        CachedGatewayImage::Config config = image->config();
        config.url = other;
        image->setConfig(config);
        QTest::qWait(100);
        QCOMPARE(m_fake->calls.size(), 2);
        QVERIFY(!view->isDecoding() && !view->hasFrame());
        QCOMPARE(image->state(), CachedGatewayImage::State::loading);
        image->show();
        QTRY_COMPARE(image->state(), CachedGatewayImage::State::shown);
        QCOMPARE(view->frame().toImage().pixelColor(1, 1), QColor(Qt::blue));
    }

    // A view given one picture after another (a card of a list scrolled fast) skips the decodes
    // overtaken before their turn came: the last picture does not wait behind them.
    void overtakenDecodesAreSkipped()
    {
        const auto write = [this](const QString &name, const QByteArray &bytes) {
            const QString path = m_dir->filePath(name);
            QFile file(path);
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
        };
        const QByteArray large = pngBytes(Qt::red, {3000, 3000});
        QStringList overtaken;
        for (int i = 0; i < 12; ++i)
            overtaken << write(u"large-%1.png"_s.arg(i), large);
        const QString last = write(u"last.png"_s, pngBytes(Qt::blue, {40, 40}));
        QVERIFY(!overtaken.contains(QString()) && !last.isEmpty());

        auto *view = new DecodedImageView(m_window.get());
        view->resize(100, 100);
        view->show();
        // One large picture, timed (this also starts the decoding threads).
        QElapsedTimer clock;
        clock.start();
        view->showFile(overtaken.takeFirst());
        QVERIFY(QTest::qWaitFor([view] { return view->hasFrame() && !view->isDecoding(); }, 20000));
        const qint64 oneDecodeMs = clock.elapsed();

        // Every decoding thread held while the pictures are given, so that all their decodes queue.
        QThreadPool *pool = imageDecodePool();
        const int threads = pool->maxThreadCount();
        QSemaphore started;
        QSemaphore release;
        for (int i = 0; i < threads; ++i) {
            pool->start([&started, &release] {
                started.release();
                release.acquire();
            });
        }
        started.acquire(threads);
        for (const QString &path : std::as_const(overtaken))
            view->showFile(path);
        view->showFile(last);
        clock.restart();
        release.release(threads);
        QVERIFY(QTest::qWaitFor([view] { return !view->isDecoding(); }, 60000));
        const qint64 waitedMs = clock.elapsed();
        QCOMPARE(view->frame().toImage().pixelColor(1, 1), QColor(Qt::blue));
        // Eleven large decodes would take eleven times one; skipped, the small one comes at once.
        QVERIFY2(waitedMs < qMax<qint64>(3 * oneDecodeMs, 60),
                 qPrintable(u"%1 ms, one large decode %2 ms"_s.arg(waitedMs).arg(oneDecodeMs)));
    }

    // The download button sits over the view in every state, so a picture that failed to show
    // can still be saved.
    void downloadButtonInEveryState_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("state");
        QTest::newRow("loading") << true << int(CachedGatewayImage::State::loading);
        QTest::newRow("shown") << true << int(CachedGatewayImage::State::shown);
        QTest::newRow("failed") << false << int(CachedGatewayImage::State::failed);
    }

    void downloadButtonInEveryState()
    {
        QFETCH(bool, available);
        QFETCH(int, state);
        if (available)
            m_fake->bodies[kUrl] = pngBytes();
        CachedGatewayImage *image = makeImage({.url = kUrl, .height = 160, .showDownloadButton = true});
        image->setRetryStep(10s);
        // The file arrives only from the event loop: until then the view is loading.
        if (state != int(CachedGatewayImage::State::loading))
            QTRY_COMPARE(int(image->state()), state);
        QCOMPARE(int(image->state()), state);
        QWidget *button = image->downloadButton();
        QVERIFY(button && button->isVisible());
        QCOMPARE(button->geometry(), QRect(200 - 8 - 42, 160 - 8 - 42, 42, 42));
        // Above the picture or the error box: a press there is the button's, not a retry.
        QCOMPARE(image->childAt(button->geometry().center()), button);
        QTRY_VERIFY(image->state() != CachedGatewayImage::State::loading);
    }

    void inlineImages_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<bool>("inlineImage");
        QTest::newRow("valid picture") << dataUri(pngBytes()) << true << true;
        QTest::newRow("spaces around") << u"  "_s + dataUri(pngBytes()) + u"\n"_s << true << true;
        QTest::newRow("valid base64, not a picture") << dataUri("hello world") << false << true;
        QTest::newRow("invalid base64") << u"data:image/png;base64,@@not*base64@@"_s << false << false;
    }
    void inlineImages()
    {
        QFETCH(QString, url);
        QFETCH(bool, shown);
        QFETCH(bool, inlineImage);
        CachedGatewayImage *image = makeImage({.url = url, .showDownloadButton = true});
        QCOMPARE(image->isInline(), inlineImage);
        QTRY_COMPARE(image->state(), shown ? CachedGatewayImage::State::shown : CachedGatewayImage::State::failed);
        // Inline images never reach the cache; an invalid one is tried as a URL and fails there.
        QCOMPARE(m_fake->calls.isEmpty(), inlineImage);
        if (inlineImage) {
            QVERIFY(!image->retryPending());
            QVERIFY(!image->downloadButton());
        }
    }

    void avatarLetter_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("fallback");
        QTest::addColumn<QString>("letter");
        QTest::newRow("trimmed name") << u"  Lin"_s << u"?"_s << u"L"_s;
        QTest::newRow("chinese name") << u"林小雨"_s << u"?"_s << u"林"_s;
        QTest::newRow("empty name") << QString() << u"访客"_s << u"访客"_s;
        QTest::newRow("blank name") << u"  \t"_s << u"?"_s << u"?"_s;
        QTest::newRow("one code unit of a pair") << u"😀x"_s << u"?"_s << QString(QChar(0xD83D));
    }
    void avatarLetter()
    {
        QFETCH(QString, name);
        QFETCH(QString, fallback);
        QFETCH(QString, letter);
        GatewayAvatar avatar(*m_cache, {.avatarUrl = u"  "_s, .name = name, .radius = 18, .fallbackText = fallback});
        QCOMPARE(avatar.letter(), letter);
        QVERIFY(!avatar.image());
        QCOMPARE(avatar.size(), QSize(36, 36));
    }

    void avatarWithPicture()
    {
        m_fake->bodies[kUrl] = pngBytes(Qt::blue, {300, 300});
        auto *avatar = new GatewayAvatar(*m_cache, {.avatarUrl = u" "_s + kUrl, .name = u"Lin"_s, .radius = 20},
                                         m_window.get());
        avatar->show();
        QVERIFY(avatar->image());
        QCOMPARE(avatar->letter(), QString());
        const CachedGatewayImage::Config &config = avatar->image()->config();
        QCOMPARE(config.url, kUrl);
        QCOMPARE(config.cacheWidth, 80);
        QCOMPARE(config.fit, ImageFit::cover);
        QVERIFY(!config.showDownloadButton);
        QTRY_COMPARE(avatar->image()->state(), CachedGatewayImage::State::shown);
        QCOMPARE(avatar->image()->imageView()->frame().width(), 80);

        // Rebound to an author without a picture (as a list recycles it), then to this one again.
        CachedGatewayImage *picture = avatar->image();
        avatar->setConfig({.avatarUrl = {}, .name = u"Moss"_s, .radius = 20});
        QVERIFY(!avatar->image());
        QVERIFY(!picture->isVisible());
        QCOMPARE(avatar->letter(), u"M"_s);
        avatar->setConfig({.avatarUrl = kUrl, .name = u"Lin"_s, .radius = 20});
        QCOMPARE(avatar->image(), picture);
        QVERIFY(picture->isVisible());
        QCOMPARE(avatar->letter(), QString());
        QTRY_COMPARE(avatar->image()->state(), CachedGatewayImage::State::shown);
    }
};

QTEST_MAIN(TestCachedGatewayImage)
#include "tst_cached_gateway_image.moc"
