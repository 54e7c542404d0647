// The image cache: file names, image signatures, downloads into the cache (with a fake downloader),
// shared downloads of one file, size, clearing and saving under a chosen name.

#include "blocking_wait.h"
#include "fake_image_downloads.h"
#include "gateway_exception.h"
#include "image_cache_service.h"
#include "task_helpers.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace kavrel;
using namespace kavrel::test;
using namespace Qt::Literals::StringLiterals;

namespace {

// A file that cannot be opened reads as empty, so comparing the result with an expected image
// fails for a missing file too.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held. The folder must exist already, as QFile does not create it. If
// opening fails, QVERIFY marks the running test as failed but returns only from this helper. The
// file is closed on return, so the bytes can be read back at once.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Used by most tests as the one remote image. A body stored under this key in the fake's table
// makes the download succeed; without one it fails.
const QString kUrl = u"https://gw.example/files/a.png"_s;

} // namespace

// Every test works on its own fake downloader, cache object and folder, all set up in init(). Only
// the temporary root and the round counter live on from test to test. m_cache is declared after
// m_fake and is therefore destroyed first, before the fake whose downloader it was given.
class TestImageCacheService final : public QObject
{
    Q_OBJECT

private:
    // Holds all folders and files of the run and removes them when the test object is destroyed.
    QTemporaryDir m_root;
    QString m_folder;
    int m_round = 0;
    std::unique_ptr<FakeDownloads> m_fake;
    std::unique_ptr<ImageCacheService> m_cache;

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so the counter
    // also separates the rows of one table: cache-1, cache-2 and so on.
    void init()
    {
        // A fresh folder per test; it is created by the cache itself.
        m_folder = m_root.filePath(u"cache-%1"_s.arg(++m_round));
        m_fake = std::make_unique<FakeDownloads>();
        m_cache = std::make_unique<ImageCacheService>(m_fake->downloader(), m_folder);
    }

    // Pins the hash because it is part of the cached file names: with another result, files
    // already in the cache would no longer be found. The values are those of 32-bit FNV-1a taken
    // over whole UTF-16 units instead of bytes. For 图, unit 56fe, the start value 811c9dc5 becomes
    // 811ccb3b by xor, and multiplying by the prime 01000193 modulo 2^32 gives 7b53ede1.
    void stableHash_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hash");
        QTest::newRow("empty") << QString() << u"811c9dc5"_s;
        QTest::newRow("one letter") << u"a"_s << u"e40c292c"_s;
        QTest::newRow("url") << kUrl << u"7c6eae69"_s;
        QTest::newRow("chinese") << u"图"_s << u"7b53ede1"_s;
        // The emoji lies outside the basic plane and takes two UTF-16 units, so the hash needs two
        // rounds for one visible character.
        QTest::newRow("both surrogate units") << u"😀"_s << u"cb31c4b8"_s;
    }
    void stableHash()
    {
        QFETCH(QString, text);
        QFETCH(QString, hash);
        QCOMPARE(ImageCacheService::_stableHash(text), hash);
    }

    // The extension comes from the path of the URL and is written in lower case with its dot.
    // Where the path has none, the answer is .png.
    void extensionFromUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("extension");
        QTest::newRow("upper case with query") << u"https://h/img/A.JPEG?x=1"_s << u".jpeg"_s;
        QTest::newRow("jpg") << u"/files/b.jpg"_s << u".jpg"_s;
        QTest::newRow("webp with fragment") << u"https://h/p/x.webp#top"_s << u".webp"_s;
        QTest::newRow("gif") << u"https://h/x.gif"_s << u".gif"_s;
        // The path here is /img, so the a.gif in the query must not be taken for the file name.
        QTest::newRow("extension only in query") << u"https://h/img?name=a.gif"_s << u".png"_s;
        QTest::newRow("no extension") << u"https://h/files/abc"_s << u".png"_s;
        QTest::newRow("empty") << QString() << u".png"_s;
        // The bracket of the IPv6 host is never closed, which makes the URL invalid. The .jpg at
        // its end is then not used.
        QTest::newRow("unparsable") << u"http://[::1/x.jpg"_s << u".png"_s;
    }
    void extensionFromUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, extension);
        QCOMPARE(ImageCacheService::_extensionFromUrl(url), extension);
    }

    // Both names carry the same hash and extension and differ only in the prefix. The hash covers
    // the whole URL including the query, so two versions of one path do not share a file.
    void fileNames()
    {
        const QString url = u"https://h/img/A.JPEG?x=1"_s;
        const QString hash = ImageCacheService::_stableHash(url);
        QCOMPARE(ImageCacheService::_cacheFileName(url), u"img-"_s + hash + u".jpeg"_s);
        QCOMPARE(ImageCacheService::_downloadFileName(url), u"kavrel-"_s + hash + u".jpeg"_s);
    }

    // The type is judged by the first bytes and not by the name. For each accepted format the full
    // signature passes and one byte less is refused: 8 and 7 for PNG, 3 and 2 for JPEG, 12 and 11
    // for WebP, 6 and 5 for GIF.
    void imageSignature_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<bool>("image");
        const QByteArray png("\x89PNG\r\n\x1a\n", 8);
        // The length is given because of the zero bytes: without it the array would end at the
        // first one, after 5 bytes. The 12 bytes are the RIFF tag, a four-byte size and the WEBP
        // tag.
        const QByteArray webp("RIFF\x10\0\0\0WEBP", 12);
        QTest::newRow("png signature alone") << png << true;
        QTest::newRow("png cut short") << png.left(7) << false;
        QTest::newRow("jpeg") << QByteArray("\xFF\xD8\xFF", 3) << true;
        QTest::newRow("jpeg cut short") << QByteArray("\xFF\xD8", 2) << false;
        QTest::newRow("webp") << webp << true;
        QTest::newRow("webp cut after 11 bytes") << webp.left(11) << false;
        // RIFF is a container that also holds other media such as WAVE sound, so the tag in bytes
        // 8 to 11 has to be compared as well.
        QTest::newRow("riff but not webp") << QByteArray("RIFF\x10\0\0\0WAVE", 12) << false;
        QTest::newRow("gif87a") << QByteArray("GIF87a") << true;
        QTest::newRow("gif89a") << QByteArray("GIF89a") << true;
        QTest::newRow("gif88a") << QByteArray("GIF88a") << false;
        QTest::newRow("gif cut short") << QByteArray("GIF89") << false;
        QTest::newRow("html error page") << QByteArray("<!doctype html><html>") << false;
        QTest::newRow("json") << QByteArray("{\"detail\":\"x\"}") << false;
        // SVG and BMP are images, yet they are not among the accepted formats and are refused like
        // an error page.
        QTest::newRow("svg") << QByteArray("<svg xmlns=") << false;
        QTest::newRow("bmp") << QByteArray("BM6\0\0\0", 6) << false;
        QTest::newRow("empty") << QByteArray() << false;
    }
    void imageSignature()
    {
        QFETCH(QByteArray, head);
        QFETCH(bool, image);
        // All rows write to one path. That works because writeFile truncates, so no bytes of a
        // longer earlier row are left behind.
        const QString path = m_root.filePath(u"signature"_s);
        writeFile(path, head);
        QCOMPARE(ImageCacheService::_isLikelyImageFile(path), image);
    }

    // A path that cannot be read as a file gives false and no exception.
    void unreadableFilesAreNoImages()
    {
        QVERIFY(!ImageCacheService::_isLikelyImageFile(m_root.filePath(u"missing.png"_s)));
        QVERIFY(!ImageCacheService::_isLikelyImageFile(m_root.path())); // a folder
    }

    // The first request downloads, the second is answered from the folder. The recorded calls show
    // it, as the URL appears once after two requests. The temporary name with .download must be
    // gone once the final file is there.
    void downloadsOnceThenServesTheFile()
    {
        m_fake->bodies[kUrl] = pngBytes();
        const QString file = blockingWait(m_cache->cachedFileFor(kUrl));
        QCOMPARE(file, m_folder + u"/"_s + ImageCacheService::_cacheFileName(kUrl));
        QCOMPARE(readAll(file), pngBytes());
        QVERIFY(!QFile::exists(file + u".download"_s));

        QCOMPARE(blockingWait(m_cache->cachedFileFor(kUrl)), file);
        QCOMPARE(m_fake->calls, QStringList{kUrl});
    }

    // The body is stored under the temporary name and checked there, which is why the error
    // carries a path ending in .download. The empty folder listing afterwards covers both names:
    // the refused body is neither moved into place nor left over.
    void nonImageBodyNeverEntersTheCache()
    {
        m_fake->bodies[kUrl] = "<html>502 Bad Gateway</html>";
        try {
            blockingWait(m_cache->cachedFileFor(kUrl));
            QFAIL("an error page was accepted as an image");
        } catch (const ImageFileError &error) {
            QCOMPARE(error.message(), u"Downloaded file is not an image"_s);
            QVERIFY(error.path().endsWith(u".download"_s));
        }
        QCOMPARE(QDir(m_folder).entryList(QDir::Files), QStringList());
    }

    // No body is registered for the URL, so the fake fails with status 404. The exception must
    // arrive with its type and status and not as a general cache error.
    void downloadFailureReachesTheCaller()
    {
        const std::optional<GatewayException> failure = failureOf(m_cache->cachedFileFor(kUrl));
        QVERIFY(failure);
        QCOMPARE(failure->statusCode, 404);
    }

    // A file being present is not enough: it must still look like an image before it is served.
    // The garbage bytes lead to a second download, and a temporary file left from before must
    // neither stop it nor survive it.
    void damagedFileIsFetchedAgain()
    {
        m_fake->bodies[kUrl] = pngBytes();
        const QString file = blockingWait(m_cache->cachedFileFor(kUrl));
        writeFile(file, "garbage bytes");
        writeFile(file + u".download"_s, "left over from an interrupted download");

        QCOMPARE(blockingWait(m_cache->cachedFileFor(kUrl)), file);
        QCOMPARE(readAll(file), pngBytes());
        QVERIFY(!QFile::exists(file + u".download"_s));
        QCOMPARE(m_fake->calls.size(), 2);
    }

    void forcedRefreshReplacesOnlyWithAnImage_data()
    {
        // An empty body stands for a failed download.
        QTest::addColumn<QByteArray>("newBody");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("new image") << pngBytes(Qt::blue) << true;
        QTest::newRow("error page") << QByteArray("<html>oops</html>") << false;
        QTest::newRow("download fails") << QByteArray() << false;
    }
    void forcedRefreshReplacesOnlyWithAnImage()
    {
        QFETCH(QByteArray, newBody);
        QFETCH(bool, replaced);
        m_fake->bodies[kUrl] = pngBytes(Qt::red);
        const QString file = blockingWait(m_cache->cachedFileFor(kUrl));
        // An empty body cannot be registered to mean a failure, so the entry is removed and the
        // fake then fails for this URL.
        if (!newBody.isEmpty())
            m_fake->bodies[kUrl] = newBody;
        else
            m_fake->bodies.remove(kUrl);

        bool failed = false;
        try {
            // The second argument forces a download although a valid file is already in the cache.
            QCOMPARE(blockingWait(m_cache->cachedFileFor(kUrl, true)), file);
        } catch (const std::exception &) {
            // The two failing rows throw different types, one for a body that is no image and one
            // for the failed download, so the common base class is caught.
            failed = true;
        }
        QCOMPARE(failed, !replaced);
        // The old red image must survive a failed refresh. This only holds if the new body is
        // checked under its temporary name before the cached file is touched.
        QCOMPARE(readAll(file), replaced ? pngBytes(Qt::blue) : pngBytes(Qt::red));
        QCOMPARE(m_fake->calls.size(), 2);
    }

    void overlappingRequestsShareOneDownload_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("image") << true;
        QTest::newRow("failure") << false;
    }
    void overlappingRequestsShareOneDownload()
    {
        QFETCH(bool, succeeds);
        if (succeeds)
            m_fake->bodies[kUrl] = pngBytes();
        // Keeps the first download running while the other nine requests are made. QCoro tasks
        // start when they are called and not when they are awaited, so all ten overlap.
        m_fake->delayMs = 30;

        // Ten views show one author's avatar at once, one of them asking for a fresh copy.
        std::vector<QCoro::Task<QString>> requests;
        // The sixth request is a forced one. It has to join the running download instead of
        // starting its own.
        for (int i = 0; i < 10; ++i)
            requests.push_back(m_cache->cachedFileFor(kUrl, i == 5));
        int images = 0;
        int failures = 0;
        for (QCoro::Task<QString> &request : requests) {
            // Each caller gets its own outcome from the shared download: ten files, or ten
            // exceptions. The task is moved because it cannot be copied.
            try {
                QVERIFY(ImageCacheService::_isLikelyImageFile(blockingWait(std::move(request))));
                ++images;
            } catch (const GatewayException &) {
                ++failures;
            }
        }
        QCOMPARE(m_fake->calls.size(), 1);
        QVERIFY(!m_fake->sharedDestination);
        QCOMPARE(images, succeeds ? 10 : 0);
        QCOMPARE(failures, succeeds ? 0 : 10);

        // Once settled, the next request starts afresh.
        m_fake->bodies[kUrl] = pngBytes();
        // The request is forced because in the succeeding row a valid file is already cached, and
        // a plain request would be served from it without a second call. In the failing row it
        // shows that the earlier failure is not handed out again.
        blockingWait(m_cache->cachedFileFor(kUrl, true));
        QCOMPARE(m_fake->calls.size(), 2);
    }

    // A view closing with the application can destroy the cache while a download runs: the
    // download still ends, in place, and its caller gets the file.
    void serviceDestroyedMidDownload()
    {
        m_fake->bodies[kUrl] = pngBytes();
        m_fake->delayMs = 30;
        // The download is already under way when this call returns, as the task runs up to its
        // first suspension at once.
        QCoro::Task<QString> request = m_cache->cachedFileFor(kUrl);
        // Destroys the cache while the coroutine is suspended. What the coroutine does after it
        // resumes must therefore not depend on members of the cache object.
        m_cache.reset();
        QVERIFY(ImageCacheService::_isLikelyImageFile(blockingWait(std::move(request))));
    }

    void removeDeletesFileAndTemporary()
    {
        m_fake->bodies[kUrl] = pngBytes();
        const QString file = blockingWait(m_cache->cachedFileFor(kUrl));
        // Puts a partial download next to the cached file, since removal has to cover both names.
        writeFile(file + u".download"_s, "partial");
        m_cache->removeCachedFileFor(kUrl);
        QVERIFY(!QFile::exists(file));
        QVERIFY(!QFile::exists(file + u".download"_s));
    }

    // The expected 220 bytes are 100 for img-1.png, 20 for the temporary file and 100 for the
    // link, which counts with the size of its target. The 5000 bytes in the nested folder are left
    // out.
    void sizeCountsDirectFilesOnly()
    {
        QCOMPARE(blockingWait(m_cache->cacheSizeBytes()), 0); // the folder does not exist yet
        // Asking for the directory also creates it; the writes below need that, as writeFile makes
        // no folders.
        const QDir folder(m_cache->_cacheDirectory());
        writeFile(folder.filePath(u"img-1.png"_s), QByteArray(100, 'x'));
        writeFile(folder.filePath(u"img-2.png.download"_s), QByteArray(20, 'x'));
        QVERIFY(folder.mkpath(u"nested"_s));
        writeFile(folder.filePath(u"nested/big.png"_s), QByteArray(5000, 'x'));
        QVERIFY(QFile::link(folder.filePath(u"img-1.png"_s), folder.filePath(u"link.png"_s)));
        QCOMPARE(blockingWait(m_cache->cacheSizeBytes()), 220);
    }

    void clearLeavesAnEmptyFolder()
    {
        const QDir folder(m_cache->_cacheDirectory());
        writeFile(folder.filePath(u"img-1.png"_s), "x");
        QVERIFY(folder.mkpath(u"nested/deeper"_s));
        blockingWait(m_cache->clearCache());
        QVERIFY(folder.exists());
        // Hidden entries are listed as well, so that nothing left behind is overlooked. Nested
        // folders must be gone too, while the cache folder itself stays.
        QCOMPARE(folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }

    void saveAsCopiesToTheChosenPlace()
    {
        // The path ends in .webp although the body is a PNG. The extension offered in the dialog
        // comes from the URL and not from the bytes.
        const QString url = u"https://gw.example/files/photo.webp?v=2"_s;
        m_fake->bodies[url] = pngBytes();
        const QString chosen = m_root.filePath(u"chosen-name"_s); // used as given, no extension added
        writeFile(chosen, "an older file the user chose to overwrite");
        std::optional<SaveFileRequest> asked;
        const SaveLocationChooser chooser = [&](const SaveFileRequest &request) -> std::optional<QString> {
            asked = request;
            return chosen;
        };

        // Saves twice to the same place, first over the user's older file and then over the copy
        // made by the first round. Both must be replaced without an error.
        for (int round = 0; round < 2; ++round) {
            const std::optional<SavedImage> saved = blockingWait(m_cache->saveImageAs(url, chooser));
            QVERIFY(saved);
            QCOMPARE(saved->file, chosen);
            QCOMPARE(readAll(chosen), pngBytes());
        }
        QCOMPARE(m_fake->calls.size(), 1); // the second save reuses the cached file
        QVERIFY(asked);
        QCOMPARE(asked->filterLabel, u"原始图片"_s);
        QCOMPARE(asked->extension, u"webp"_s);
        QCOMPARE(asked->suggestedName, ImageCacheService::_downloadFileName(url));
        QVERIFY(!QFile::exists(chosen + u".download"_s));
    }

    // The prompt and settings go into the saved copy of a PNG as text; the pixels, the cached file
    // and any other format stay exactly as they were, and without entries the copy is byte-identical.
    void saveAsWritesPngText_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("withText");
        QTest::newRow("png with text") << kUrl << samplePicturePng(30, {32, 20}) << true;
        QTest::newRow("png, preference off") << kUrl << samplePicturePng(30, {32, 20}) << false;
        // Only the start is a JPEG signature, which is enough for the image check. The rest could
        // not be decoded, so the bytes can only match if the body is copied without being read as
        // a picture.
        QTest::newRow("jpeg is copied as it is") << u"https://gw.example/files/b.jpg"_s
                                                 << QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg") << true;
    }
    void saveAsWritesPngText()
    {
        QFETCH(QString, url);
        QFETCH(QByteArray, body);
        QFETCH(bool, withText);
        m_fake->bodies[url] = body;
        // m_round grows with every row, so each row saves to a path of its own.
        const QString chosen = m_root.filePath(u"with-text-%1"_s.arg(m_round));
        const SaveLocationChooser chooser = [&](const SaveFileRequest &) { return std::optional<QString>(chosen); };
        // The Chinese prompt does not fit the Latin-1 of a plain PNG tEXt chunk, so the round trip
        // also tests the encoding.
        const QJsonObject record{{"prompt", "海边的灯塔，黄昏"}, {"size", "1024x1024"}, {"quality", "high"},
                                 {"action", "generate"}, {"created_at", "2026-12-01T08:00:00Z"}};
        const QList<PngTextEntry> entries = withText ? historyPngText(record) : QList<PngTextEntry>();
        QVERIFY(blockingWait(m_cache->saveImageAs(url, chooser, entries)));

        // Served from the cache after the save. The text must have gone into the chosen copy only.
        const QString cached = blockingWait(m_cache->cachedFileFor(url));
        QCOMPARE(readAll(cached), body); // the cache keeps the gateway's bytes
        const QByteArray saved = readAll(chosen);
        if (!withText || !body.startsWith("\x89PNG")) {
            QCOMPARE(saved, body);
            return;
        }
        QVERIFY(saved.size() > body.size());
        QImageReader reader(chosen);
        QCOMPARE(reader.text(u"Description"_s), u"海边的灯塔，黄昏"_s);
        QCOMPARE(reader.text(u"Software"_s), u"Kavrel"_s);
        // The Comment entry is itself a JSON object in text form and carries the settings, of
        // which the size is checked here.
        const QJsonObject comment = QJsonDocument::fromJson(reader.text(u"Comment"_s).toUtf8()).object();
        QCOMPARE(comment.value("size").toString(), u"1024x1024"_s);
        // Comparing QImage objects looks at the pixels and not at the text entries, so the added
        // text makes no difference.
        QCOMPARE(reader.read(), QImage::fromData(body));
    }

    // The place is asked for before anything is fetched, so a cancelled dialog costs no download.
    // Cancelling is an empty result and not an exception.
    void cancelledSaveDownloadsNothing()
    {
        m_fake->bodies[kUrl] = pngBytes();
        const SaveLocationChooser cancel = [](const SaveFileRequest &) { return std::optional<QString>(); };
        QVERIFY(!blockingWait(m_cache->saveImageAs(kUrl, cancel)));
        QVERIFY(m_fake->calls.isEmpty());
    }

    // Here the place is chosen but no body is registered, so the download fails afterwards.
    // Neither the chosen file nor a temporary one beside it may remain.
    void failedSaveLeavesNothingAtTheChosenPlace()
    {
        const QString chosen = m_root.filePath(u"never-written.png"_s);
        const SaveLocationChooser chooser = [&](const SaveFileRequest &) { return std::optional<QString>(chosen); };
        QVERIFY(failureOf(m_cache->saveImageAs(kUrl, chooser)));
        QVERIFY(!QFile::exists(chosen));
        QVERIFY(!QFile::exists(chosen + u".download"_s));
    }
};

QTEST_GUILESS_MAIN(TestImageCacheService)
#include "tst_image_cache_service.moc"
