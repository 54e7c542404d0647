/*
 * Drives the client's download path against a scripted gateway, and checks the path test, the URL
 * rewriting and the file writer directly. Every test function and data row gets its own client,
 * gateway and temporary folder from init(). Replies are registered first, then a blocking helper
 * runs the client's coroutine to its end, and the recorded requests and the download folder are
 * examined afterwards. The folder matters as much as the returned value: a failed download must
 * change nothing on disk.
 */
#include "blocking_wait.h"
#include "download_file_writer.h"
#include "gateway_client.h"
#include "gateway_exception.h"
#include "scripted_client.h"
#include "task_helpers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Test data columns hold their values through Qt's meta-type system, and
// failuresLeaveNothing_data() has a ScriptedReply column. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(kavrel::test::ScriptedReply)

using namespace kavrel;
using namespace kavrel::test;

namespace {

// These 16 bytes include zeros, so code that treated the body as a zero-terminated string would
// fail the comparisons.
const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

// A file that can't be opened and an empty file both give an empty array, so this is useful for
// comparing against non-empty content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class GatewayDownloadTest final : public QObject
{
    Q_OBJECT

private:
    // Set by init() and dropped by cleanup(); target() and leftovers() dereference it and work
    // only between the two.
    std::unique_ptr<ScriptedClient> m_session;

    // The ".download" ending belongs to the requested destination itself: the client must return
    // and fill exactly this name.
    QString target() const { return m_session->dir.filePath("downloads/img.png.download"); }

    /// The files in the download folder: a failed download leaves nothing behind.
    QStringList leftovers() const
    {
        // Hidden files are listed too, so a temporary file whose name begins with a dot would also
        // show up.
        return QDir(m_session->dir.filePath("downloads")).entryList(QDir::Files | QDir::Hidden);
    }

private Q_SLOTS:
    void init()
    {
        m_session = std::make_unique<ScriptedClient>();
        QVERIFY(m_session->start());
        // QFile doesn't create parent folders, so failuresLeaveNothing() could not place its old
        // file without this one.
        QVERIFY(QDir(m_session->dir.path()).mkdir("downloads"));
    }

    void cleanup() { m_session.reset(); }

    void mediaPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("media");
        QTest::newRow("files") << "/files/a.png" << true;
        QTest::newRow("share") << "/s/abc" << true;
        // "/s" counts with nothing after it, while "/files" below needs its slash.
        QTest::newRow("bare s") << "/s" << true;
        // Begins with the letters "/s" but must not match: the share prefix ends at a slash or at
        // the end of the path.
        QTest::newRow("share words") << "/share/x" << false;
        QTest::newRow("files without slash") << "/files" << false;
        QTest::newRow("empty") << "" << false;
    }

    void mediaPath()
    {
        QFETCH(QString, path);
        QFETCH(bool, media);
        QCOMPARE(_isGatewayMediaPath(path), media);
    }

    void normalizeUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        const QString base = "https://gw.example:8443";
        // Scheme, host and port come from the base, here even 8443 and https in place of http;
        // path and query come from the URL.
        QTest::newRow("media on another host, query kept")
            << "http://old-name.example/files/u1/a.png?v=2" << base << "https://gw.example:8443/files/u1/a.png?v=2";
        QTest::newRow("share with fragment") << "https://cdn.example/s/xyz#top" << base
                                             << "https://gw.example:8443/s/xyz#top";
        QTest::newRow("authority without scheme") << "//cdn.example/files/a.png" << base
                                                   << "https://gw.example:8443/files/a.png";
        // Only media paths move to the gateway. Others keep their host, though the surrounding
        // spaces are still trimmed.
        QTest::newRow("foreign image stays") << " https://images.example/pic/a.png " << base
                                             << "https://images.example/pic/a.png";
        // Without a host there is nothing to replace, so a relative path stays relative instead of
        // being joined to the base.
        QTest::newRow("relative media path") << "/files/a.png?x=1" << base << "/files/a.png?x=1";
        // Without a scheme "gw.example" parses as a path and yields no host, so the URL is left as
        // it came.
        QTest::newRow("base without scheme") << "https://cdn.example/files/a.png" << "gw.example"
                                             << "https://cdn.example/files/a.png";
        QTest::newRow("empty base") << " /files/a.png " << "" << "/files/a.png";
        QTest::newRow("empty url") << "  " << base << "";
    }

    void normalizeUrl()
    {
        QFETCH(QString, url);
        QFETCH(QString, base);
        QFETCH(QString, expected);
        QCOMPARE(normalizeGatewayDownloadUrl(url, base), expected);
    }

    void downloadsWithSessionAndAccept()
    {
        // The login comes first because its reply sets the session cookie that the download has to
        // carry.
        m_session->gateway.on("POST", "/api/auth/login",
                              ScriptedReply::json(200, QJsonObject{{"user", QJsonObject{{"id", 1}}}})
                                  .withCookie("session=s3cr3t; Path=/; HttpOnly"));
        blockingWait(m_session->client->login("a", "b"));
        m_session->gateway.on("GET", "/files/u1/a.png", ScriptedReply::text(200, kPng, "image/png"));

        // Reported under another host name: fetched from the gateway, with the session cookie.
        const QString path = blockingWait(
            m_session->client->downloadFile("http://old-name.invalid/files/u1/a.png?v=2", target()));
        QCOMPARE(path, target());
        QCOMPARE(readAll(target()), kPng);
        // The request is looked up by path alone; the query is recorded separately and checked on
        // the next line. The ".invalid" host can't resolve, so finding the request here shows that
        // the host was replaced.
        const RecordedRequest request = m_session->gateway.requests("GET", "/files/u1/a.png").first();
        QCOMPARE(request.query.queryItemValue("v"), QString("2"));
        QVERIFY(request.header("Cookie").contains("session=s3cr3t"));
        QCOMPARE(request.header("Accept"),
                 QByteArray("image/avif,image/webp,image/apng,image/svg+xml,image/*,*/*;q=0.8"));
        QCOMPARE(leftovers(), QStringList({"img.png.download"}));
    }

    void largeBodyArrivesWhole()
    {
        // Ends up as 16 + 3 * kMaxQueued + 12345 bytes, so a short tail lost at the end would show
        // in the comparison.
        QByteArray body = kPng;
        // Several times what the writer queues, so the body is held back in the reply on the way.
        body.append(QByteArray(3 * DownloadFileWriter::kMaxQueued + 12345, '\x5a'));
        m_session->gateway.on("GET", "/files/big.png", ScriptedReply::text(200, body, "image/png"));
        blockingWait(m_session->client->downloadFile("/files/big.png", target()));
        QCOMPARE(readAll(target()), body);
    }

    void failuresLeaveNothing_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<QString>("message");
        // The target of the redirect is scripted with a good image, so a client that followed it
        // would succeed and be noticed.
        QTest::newRow("redirect refused") << "/files/moved.png" << ScriptedReply::redirect(302, "/files/a.png")
                                          << "下载失败。";
        QTest::newRow("missing") << "/files/gone.png" << ScriptedReply::empty(404)
                                 << "接口或资源不存在，请确认后端已部署最新版本。";
        // The detail in the answer takes precedence over a message chosen by status.
        QTest::newRow("forbidden with detail")
            << "/files/other.png" << ScriptedReply::json(403, QJsonObject{{"detail", "无权查看"}}) << "无权查看";
        // Status 200 and part of the body may already have arrived, so success can't be concluded
        // from the status line.
        QTest::newRow("connection dropped mid-body")
            << "/files/cut.png"
            << ScriptedReply::text(200, kPng + QByteArray(4096, 'x'), "image/png")
                   .withFault(ScriptedReply::Fault::DropMidBody)
            << "暂时连接不上网关，请检查网络后重试。";
        // The scripted 200 would let a request through; the expected failure therefore has to come
        // from the client's refusal of the scheme.
        QTest::newRow("file scheme") << "file:///etc/hostname" << ScriptedReply::empty(200) << "下载失败。";
        QTest::newRow("ftp scheme") << "ftp://files.example/a.png" << ScriptedReply::empty(200) << "下载失败。";
    }

    void failuresLeaveNothing()
    {
        QFETCH(QString, url);
        QFETCH(ScriptedReply, reply);
        QFETCH(QString, message);
        m_session->gateway.on("GET", QUrl(url).path(), reply);
        m_session->gateway.on("GET", "/files/a.png", ScriptedReply::text(200, kPng, "image/png"));
        // A file already at the destination survives a failed download untouched.
        QFile existing(target());
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("old");
        existing.close();

        const auto failure = failureOf(m_session->client->downloadFile(url, target()));
        QVERIFY(failure);
        QCOMPARE(failure->message, message);
        QCOMPARE(readAll(target()), QByteArray("old"));
        // The old file is the one entry allowed; a partial file under another name would lengthen
        // the list.
        QCOMPARE(leftovers(), QStringList({"img.png.download"}));
        QVERIFY(m_session->gateway.requests("GET", "/files/a.png").isEmpty());
    }

    // The writer hands chunks to a thread of its own: many more than its queue holds arrive whole
    // and in order, and a writer left unfinished (a failed or abandoned download) leaves nothing.
    void writerKeepsOrderAndLeavesNothingUnfinished()
    {
        QByteArray expected;
        {
            DownloadFileWriter writer(target());
            QVERIFY(writer.open());
            // Scales with the queue limit: a limit of 1 MiB, for example, would give 12 chunks of
            // 256 KiB.
            const qint64 chunks = 3 * DownloadFileWriter::kMaxQueued / (256 * 1024);
            for (qint64 i = 0; i < chunks; ++i) {
                // Neighbouring chunks differ in their letter (0 is 'a', 25 is 'z', 26 is 'a'
                // again), so swapped or lost chunks change the result.
                const QByteArray chunk(256 * 1024, char('a' + i % 26));
                QVERIFY(writer.append(chunk));
                expected += chunk;
            }
            // result() waits for the writer's thread, so the file is complete before it is read
            // back below.
            QVERIFY(writer.finish().result());
        }
        QCOMPARE(readAll(target()), expected);

        const QString other = m_session->dir.filePath("downloads/other.png");
        {
            DownloadFileWriter writer(other);
            QVERIFY(writer.open());
            // Appends 16 MiB and leaves the scope without finish(), so the destructor has to
            // discard what was written.
            for (int i = 0; i < 64; ++i)
                QVERIFY(writer.append(QByteArray(256 * 1024, 'z')));
        }
        QVERIFY(!QFile::exists(other));
        // The first, finished file remains, and nothing of the second does, under any name.
        QCOMPARE(leftovers(), QStringList({"img.png.download"}));
    }
};

QTEST_GUILESS_MAIN(GatewayDownloadTest)
#include "tst_gateway_download.moc"
