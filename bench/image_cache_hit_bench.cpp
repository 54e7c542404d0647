// Image cache hit benchmark: cachedFileFor of files that are present, against a raw stat + open +
// 12-byte read + close loop over the same files, in the same run.
//
//   build/bin/kavrel-image-cache-hit-bench [FILES] [ROUNDS]
//
// Prints hits per second of both and their ratio (the cache's rate over the raw loop's).

#include "blocking_wait.h"
#include "image_cache_service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <QCoroTask>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace kavrel;

namespace {

QCoro::Task<QString> neverDownload(QString, QString)
{
    throw std::logic_error("a hit must not download");
    co_return QString();
}

/// Asks the cache for every URL `rounds` times; every request is a hit.
QCoro::Task<qint64> cacheHits(ImageCacheService *cache, QStringList urls, int rounds)
{
    qint64 found = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const QString &url : std::as_const(urls)) {
            const QString file = co_await cache->cachedFileFor(url);
            found += file.isEmpty() ? 0 : 1;
        }
    }
    co_return found;
}

qint64 rawHits(const std::vector<QByteArray> &paths, int rounds)
{
    qint64 found = 0;
    char head[12];
    for (int round = 0; round < rounds; ++round) {
        for (const QByteArray &path : paths) {
            struct stat info;
            if (::stat(path.constData(), &info) != 0)
                continue;
            const int fd = ::open(path.constData(), O_RDONLY);
            if (fd < 0)
                continue;
            found += ::read(fd, head, sizeof head) == sizeof head ? 1 : 0;
            ::close(fd);
        }
    }
    return found;
}

double perSecond(qint64 count, qint64 nanoseconds)
{
    return count * 1e9 / std::max<qint64>(nanoseconds, 1);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 500;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 40;

    QTemporaryDir dir;
    ImageCacheService cache(neverDownload, dir.filePath(QStringLiteral("cache")));
    const QString folder = cache._cacheDirectory();
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QStringList urls;
    std::vector<QByteArray> paths;
    for (int i = 0; i < files; ++i) {
        const QString url = QStringLiteral("https://gateway.example/files/results/%1/image.png?v=%2").arg(i).arg(i * 7);
        const QString path = folder + QLatin1Char('/') + ImageCacheService::_cacheFileName(url);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(png + QByteArray(1024, 'x')) < 0)
            return 1;
        urls << url;
        paths.push_back(QFile::encodeName(path));
    }

    // Warm both paths once, then alternate them so that both see the same disk cache state.
    blockingWait(cacheHits(&cache, urls, 1));
    rawHits(paths, 1);
    qint64 cacheNs = 0;
    qint64 rawNs = 0;
    qint64 cacheFound = 0;
    qint64 rawFound = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        cacheFound += blockingWait(cacheHits(&cache, urls, rounds / 5));
        cacheNs += timer.nsecsElapsed();
        timer.restart();
        rawFound += rawHits(paths, rounds / 5);
        rawNs += timer.nsecsElapsed();
    }
    const double cacheRate = perSecond(cacheFound, cacheNs);
    const double rawRate = perSecond(rawFound, rawNs);
    std::printf("files %d, lookups %lld\n", files, static_cast<long long>(cacheFound));
    std::printf("cachedFileFor hits per second: %.0f\n", cacheRate);
    std::printf("raw stat + read per second:    %.0f\n", rawRate);
    std::printf("ratio (cache / raw): %.2f (target at least 0.90)\n", cacheRate / rawRate);
    return 0;
}
