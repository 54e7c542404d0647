// Image download benchmark: a 64 MB picture fetched from a loopback server into the image cache
// (the gateway client's download, the image check and the move into place), against curl fetching
// the same address from the same server (a child process) in the same run. Also reports how much
// this process's peak memory grew during the cache's download.
//
//   build/bin/kavrel-image-download-bench [MEGABYTES] [RUNS]
//
// Prints the median throughput of both, their ratio (the cache's over curl's; target at least 1.0),
// the peak memory growth (target under 16 MB) and the longest stall of the event loop during a
// download (target under 16 ms). Needs curl on the PATH for the ratio.

#include "blocking_wait.h"
#include "gateway_client.h"
#include "image_cache_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavrel;

namespace {

constexpr qint64 kChunk = 256 * 1024;
/// The server keeps at most this much unsent in its socket buffer, so its own memory stays flat.
constexpr qint64 kMaxQueued = 1024 * 1024;

/// Answers every request with the same picture, written as the reader takes it.
class PictureServer final : public QTcpServer
{
public:
    explicit PictureServer(const QByteArray &body) : m_body(body) {}

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        auto *sent = new qint64(-1);
        auto *request = new QByteArray;
        const auto pump = [this, socket, sent] {
            while (*sent >= 0 && *sent < m_body.size() && socket->bytesToWrite() < kMaxQueued) {
                const qint64 n = std::min(kChunk, m_body.size() - *sent);
                socket->write(m_body.constData() + *sent, n);
                *sent += n;
            }
            if (*sent == m_body.size() && socket->bytesToWrite() == 0)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::readyRead, socket, [socket, sent, request, pump] {
            *request += socket->readAll();
            if (*sent < 0 && request->contains("\r\n\r\n")) {
                *sent = 0;
                pump();
            }
        });
        connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        connect(socket, &QTcpSocket::disconnected, socket, [socket, sent, request] {
            delete sent;
            delete request;
            socket->deleteLater();
        });
        // The header goes first, separately: the body is written as the reader drains it.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " +
                      QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
    }

private:
    const QByteArray &m_body;
};

/// The process's resident memory (kind "VmRSS") or its peak ("VmHWM"), in kilobytes.
qint64 memoryKb(const char *kind)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(kind))
            return line.mid(qstrlen(kind) + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

/// Makes the peak equal to the current resident memory (Linux: writing 5 to clear_refs).
bool resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

/// The picture every run fetches: a PNG signature followed by noise (which nothing compresses).
QByteArray makePicture(int megabytes)
{
    QByteArray body(qint64(megabytes) * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(body.data()), body.size() / 4);
    body.replace(0, 8, QByteArray("\x89PNG\r\n\x1a\n", 8));
    return body;
}

/// The server side, run as a child process so that its memory never counts as the client's.
int serve(int megabytes)
{
    const QByteArray body = makePicture(megabytes);
    PictureServer server(body);
    if (!server.listen(QHostAddress::LocalHost))
        return 1;
    std::printf("%d\n", server.serverPort());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && qstrcmp(argv[1], "--serve") == 0)
        return serve(std::max(1, atoi(argv[2])));
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 64;
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const qint64 size = qint64(megabytes) * 1024 * 1024;

    QProcess serverProcess;
    serverProcess.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--serve"), QString::number(megabytes)});
    if (!serverProcess.waitForReadyRead(60'000)) {
        std::fprintf(stderr, "the picture server did not start\n");
        return 1;
    }
    const QString origin =
        QStringLiteral("http://127.0.0.1:%1").arg(QString::fromLatin1(serverProcess.readLine().trimmed()));

    QTemporaryDir dir;
    GatewayClient::Config config;
    config.origin = origin;
    config.cookieFolder = dir.filePath(QStringLiteral("cookies"));
    GatewayClient client({}, config);
    client.init();
    ImageCacheService cache(
        [&client](QString url, QString destination) { return client.downloadFile(std::move(url), std::move(destination)); },
        dir.filePath(QStringLiteral("cache")));

    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    std::vector<double> cacheRates;
    std::vector<double> curlRates;
    qint64 peakGrowthKb = 0;
    // The longest gap between two turns of the event loop while a download runs: how long the
    // user interface would stand still.
    qint64 longestStallNs = 0;
    QElapsedTimer sinceLastTurn;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestStallNs = std::max(longestStallNs, sinceLastTurn.nsecsElapsed());
        sinceLastTurn.restart();
    });
    const double megabytesMoved = size / (1024.0 * 1024.0);
    for (int run = 0; run < runs; ++run) {
        const QString url = origin + QStringLiteral("/files/bench/%1.png").arg(run);

        const qint64 before = memoryKb("VmRSS");
        const bool peakReset = resetPeakMemory();
        QElapsedTimer timer;
        timer.start();
        sinceLastTurn.start();
        probe.start(1);
        const QString file = blockingWait(cache.cachedFileFor(url));
        const double seconds = timer.nsecsElapsed() / 1e9;
        probe.stop();
        if (QFileInfo(file).size() != size) {
            std::fprintf(stderr, "the cached file is incomplete\n");
            return 1;
        }
        if (peakReset)
            peakGrowthKb = std::max(peakGrowthKb, memoryKb("VmHWM") - before);
        cacheRates.push_back(megabytesMoved / seconds);
        cache.removeCachedFileFor(url);

        if (!curl.isEmpty()) {
            QProcess process;
            const QString out = dir.filePath(QStringLiteral("curl.png"));
            timer.restart();
            process.start(curl, {QStringLiteral("-s"), QStringLiteral("-o"), out, url});
            process.waitForFinished(120'000);
            const double curlSeconds = timer.nsecsElapsed() / 1e9;
            if (process.exitCode() == 0 && QFileInfo(out).size() == size)
                curlRates.push_back(megabytesMoved / curlSeconds);
            QFile::remove(out);
        }
    }
    serverProcess.kill();
    serverProcess.waitForFinished();

    std::printf("picture %d MB, %d runs\n", megabytes, runs);
    std::printf("image cache download: %.0f MB/s (median)\n", median(cacheRates));
    if (curlRates.empty()) {
        std::printf("curl: not available, no ratio\n");
    } else {
        std::printf("curl:                 %.0f MB/s (median)\n", median(curlRates));
        std::printf("ratio (cache / curl): %.2f (target at least 1.0)\n", median(cacheRates) / median(curlRates));
    }
    std::printf("peak memory growth during a download: %.1f MB (target under 16 MB)\n", peakGrowthKb / 1024.0);
    std::printf("longest event-loop stall during a download: %.1f ms (target under 16 ms)\n", longestStallNs / 1e6);
    return 0;
}
