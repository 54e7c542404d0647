#include "image_cache_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThreadPool>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <coroutine>
#include <filesystem>
#include <system_error>
#include <vector>

Q_LOGGING_CATEGORY(lcCache, "kavrel.cache", QtInfoMsg)

namespace kavrel {

namespace {

const QString kTemporarySuffix = QStringLiteral(".download");

bool startsWith(const QByteArray &head, std::initializer_list<unsigned char> signature)
{
    if (head.size() < static_cast<qsizetype>(signature.size()))
        return false;
    qsizetype i = 0;
    for (const unsigned char byte : signature) {
        if (static_cast<unsigned char>(head[i++]) != byte)
            return false;
    }
    return true;
}

/// Whether `head` (a file's first 12 bytes, or fewer) starts a PNG, JPEG, WebP or GIF file.
bool hasImageSignature(const QByteArray &head)
{
    if (startsWith(head, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}))
        return true;
    if (startsWith(head, {0xFF, 0xD8, 0xFF}))
        return true;
    if (head.size() == 12 && startsWith(head, {0x52, 0x49, 0x46, 0x46}) && head.mid(8, 4) == "WEBP")
        return true;
    return head.size() >= 6 && startsWith(head, {0x47, 0x49, 0x46, 0x38}) && (head[4] == '7' || head[4] == '9') &&
           head[5] == 'a';
}

/// Awaiting it runs `work` on `pool` and resumes the awaiting coroutine with the result on the
/// application's thread (through its event loop).
template <typename T>
class OffThread
{
public:
    OffThread(QThreadPool &pool, std::function<T()> work) : m_pool(pool), m_work(std::move(work)) {}

    [[nodiscard]] bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> waiter)
    {
        m_pool.start([state = m_state, work = m_work, waiter] {
            if constexpr (std::is_void_v<T>)
                work();
            else
                state->emplace(work());
            QMetaObject::invokeMethod(QCoreApplication::instance(), [waiter] { waiter.resume(); },
                                      Qt::QueuedConnection);
        });
    }

    T await_resume()
    {
        if constexpr (!std::is_void_v<T>)
            return std::move(**m_state);
    }

private:
    using Slot = std::optional<std::conditional_t<std::is_void_v<T>, bool, T>>;
    QThreadPool &m_pool;
    std::function<T()> m_work;
    std::shared_ptr<Slot> m_state = std::make_shared<Slot>();
};

void removeIfPresent(const QString &path)
{
    if (QFile::exists(path) && !QFile::remove(path))
        qCWarning(lcCache) << "Could not delete" << QDir::toNativeSeparators(path);
}

/// Moves `from` over `to` in one step (a rename that replaces the target), so that the target is
/// never missing and never half written.
void replaceFile(const QString &from, const QString &to)
{
    std::error_code error;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            error);
    if (error)
        throw ImageFileError(QStringLiteral("Could not move the downloaded image into the cache: ") +
                                 QString::fromStdString(error.message()),
                             from);
}

/// Writes the file `from` to `to` with `entries` as PNG text (a file that is not a PNG is written as
/// it is). False when either file fails.
bool copyWithPngText(const QString &from, const QString &to, const QList<PngTextEntry> &entries)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = insertPngTextChunks(source.readAll(), entries);
    if (source.error() != QFileDevice::NoError)
        return false;
    QFile target(to);
    return target.open(QIODevice::WriteOnly | QIODevice::Truncate) && target.write(data) == data.size() &&
           target.flush();
}

qint64 directFilesSize(const QString &folder)
{
    qint64 total = 0;
    // Direct entries only; QFileInfo follows symbolic links, so a link to a file counts its target.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (entry.isFile())
            total += entry.size();
    }
    return total;
}

void recreateEmpty(const QString &folder)
{
    QDir directory(folder);
    if (directory.exists() && !directory.removeRecursively())
        qCWarning(lcCache) << "Could not delete every file of the image cache";
    if (!QDir().mkpath(folder))
        qCWarning(lcCache) << "Could not create the image cache folder";
}

} // namespace

ImageFileError::ImageFileError(QString message, QString path)
    : m_message(std::move(message)), m_path(std::move(path)), m_utf8(m_message.toUtf8())
{
}

/// One download in progress. Callers that ask for the same file meanwhile wait for it and share
/// its outcome.
struct ImageCacheService::Download
{
    bool settled = false;
    QString file;
    std::exception_ptr failure;
    std::vector<std::coroutine_handle<>> waiters;

    struct Awaiter
    {
        Download &download;
        [[nodiscard]] bool await_ready() const noexcept { return download.settled; }
        void await_suspend(std::coroutine_handle<> waiter) { download.waiters.push_back(waiter); }
        void await_resume() const noexcept {}
    };

    Awaiter operator co_await() { return Awaiter{*this}; }

    /// Records the outcome and resumes every waiter, in the order they came.
    void settle()
    {
        settled = true;
        const std::vector<std::coroutine_handle<>> waiting = std::exchange(waiters, {});
        for (const std::coroutine_handle<> waiter : waiting)
            waiter.resume();
    }
};

ImageCacheService::ImageCacheService(ImageDownloader downloader, QString cacheFolder)
    : m_downloader(std::move(downloader)), m_cacheFolder(std::move(cacheFolder)), m_fileWork(std::make_unique<QThreadPool>())
{
    // One thread for directory walks: they are rare, and the global pool stays free for painting.
    m_fileWork->setMaxThreadCount(1);
    if (m_cacheFolder.isEmpty()) {
        m_cacheFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                        QStringLiteral("/gateway_image_cache");
    }
}

ImageCacheService::~ImageCacheService() = default;

QString ImageCacheService::_cacheDirectory() const
{
    if (!QFileInfo::exists(m_cacheFolder) && !QDir().mkpath(m_cacheFolder))
        qCWarning(lcCache) << "Could not create the image cache folder" << QDir::toNativeSeparators(m_cacheFolder);
    return m_cacheFolder;
}

QString ImageCacheService::targetPath(const QString &url) const
{
    if (const auto known = m_targetPaths.constFind(url); known != m_targetPaths.cend())
        return *known;
    if (m_targetPaths.size() >= kRememberedPaths)
        m_targetPaths.clear(); // bounded: a long session starts over rather than grow without end
    const QString path = m_cacheFolder + QLatin1Char('/') + _cacheFileName(url);
    m_targetPaths.insert(url, path);
    return path;
}

QCoro::Task<QString> ImageCacheService::cachedFileFor(QString url, bool forceRefresh)
{
    const QString target = targetPath(url);
    if (!forceRefresh) {
        // The common case: one open and a 12-byte read. Opening the file answers whether it exists.
        if (_isLikelyImageFile(target))
            co_return target;
        if (QFileInfo::exists(target)) {
            qCInfo(lcCache) << "A cached file is no longer an image; fetching it again";
            removeIfPresent(target);
        }
    }

    std::shared_ptr<Download> download;
    if (const auto running = m_downloads->find(target); running != m_downloads->end()) {
        // Another caller is fetching this very file: share its download rather than write the same
        // temporary file twice.
        download = running->second;
    } else {
        download = std::make_shared<Download>();
        m_downloads->emplace(target, download);
        (void)_cacheDirectory(); // created when missing
        runDownload(m_downloads, download, m_downloader, url, target);
    }
    co_await *download;
    if (download->failure)
        std::rethrow_exception(download->failure);
    // A copy for this caller: the outcome is shared by every caller of the download.
    QString file = download->file;
    co_return file;
}

QCoro::Task<void> ImageCacheService::runDownload(std::shared_ptr<Downloads> downloads,
                                                std::shared_ptr<Download> download, ImageDownloader downloader,
                                                QString url, QString target)
{
    const QString temporary = target + kTemporarySuffix;
    try {
        removeIfPresent(temporary); // left over from an interrupted download
        co_await downloader(url, temporary);
        if (!_isLikelyImageFile(temporary)) {
            removeIfPresent(temporary);
            throw ImageFileError(QStringLiteral("Downloaded file is not an image"), temporary);
        }
        replaceFile(temporary, target);
        download->file = target;
    } catch (...) {
        download->failure = std::current_exception();
    }
    // Later callers start a download of their own; the ones waiting now get this outcome.
    downloads->erase(target);
    download->settle();
}

void ImageCacheService::removeCachedFileFor(const QString &url) const
{
    const QString target = targetPath(url);
    removeIfPresent(target);
    removeIfPresent(target + kTemporarySuffix);
}

QCoro::Task<qint64> ImageCacheService::cacheSizeBytes() const
{
    // The awaited work is a local, not a temporary of the co_await expression: GCC 12 destroys
    // such temporaries twice.
    OffThread<qint64> measuring(*m_fileWork, std::bind(directFilesSize, m_cacheFolder));
    const qint64 size = co_await measuring;
    co_return size;
}

QCoro::Task<void> ImageCacheService::clearCache() const
{
    OffThread<void> clearing(*m_fileWork, std::bind(recreateEmpty, m_cacheFolder));
    co_await clearing;
}

QCoro::Task<std::optional<SavedImage>> ImageCacheService::saveImageAs(QString url, SaveLocationChooser chooser,
                                                                      QList<PngTextEntry> pngText)
{
    SaveFileRequest request;
    request.filterLabel = QStringLiteral("原始图片");
    request.extension = _extensionFromUrl(url).mid(1);
    request.directory = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (!request.directory.isEmpty() && !QFileInfo(request.directory).isDir())
        request.directory.clear();
    request.suggestedName = _downloadFileName(url);

    const std::optional<QString> chosen = chooser ? chooser(request) : std::nullopt;
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;

    const QString cached = co_await cachedFileFor(url);
    // QFile::copy does not overwrite: the copy goes to a temporary file beside the chosen one and
    // replaces it only when complete, so nothing is left there unless the copy succeeded.
    const QString partial = *chosen + kTemporarySuffix;
    removeIfPresent(partial);
    bool copied = false;
    if (pngText.isEmpty()) {
        copied = QFile::copy(cached, partial);
    } else {
        // The text goes into the copy only; the cached file stays as the gateway sent it.
        OffThread<bool> writing(*m_fileWork, std::bind(copyWithPngText, cached, partial, std::move(pngText)));
        copied = co_await writing;
    }
    if (!copied) {
        removeIfPresent(partial);
        throw ImageFileError(QStringLiteral("Could not copy the image"), *chosen);
    }
    try {
        replaceFile(partial, *chosen);
    } catch (...) {
        removeIfPresent(partial);
        throw;
    }
    co_return SavedImage{*chosen};
}

QString ImageCacheService::_cacheFileName(const QString &url)
{
    return QStringLiteral("img-") + _stableHash(url) + _extensionFromUrl(url);
}

QString ImageCacheService::_downloadFileName(const QString &url)
{
    return QStringLiteral("kavrel-") + _stableHash(url) + _extensionFromUrl(url);
}

QString ImageCacheService::_stableHash(const QString &text)
{
    quint32 hash = 0x811C9DC5u;
    for (const QChar unit : text) {
        hash ^= unit.unicode();
        hash *= 0x01000193u; // wraps modulo 2^32
    }
    return QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0'));
}

QString ImageCacheService::_extensionFromUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString path = parsed.isValid() ? parsed.path().toLower() : QString();
    static const QString extensions[] = {QStringLiteral(".png"), QStringLiteral(".jpg"), QStringLiteral(".jpeg"),
                                         QStringLiteral(".webp"), QStringLiteral(".gif")};
    for (const QString &extension : extensions) {
        if (path.endsWith(extension))
            return extension;
    }
    return extensions[0];
}

bool ImageCacheService::_isLikelyImageFile(const QString &path)
{
    char head[12];
#ifdef Q_OS_UNIX
    // Every cache hit comes here: the bare system calls, without a QFile's set-up. Reading a
    // folder fails (EISDIR), so a folder is no image.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    qsizetype size = 0;
    while (size < qsizetype(sizeof head)) {
        const ssize_t n = ::read(fd, head + size, sizeof head - size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        size += n;
    }
    ::close(fd);
#else
    QFile file(path);
    // Unbuffered: exactly 12 bytes are read, not a buffer's worth.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    const qsizetype size = qMax<qint64>(0, file.read(head, sizeof head));
#endif
    return hasImageSignature(QByteArray::fromRawData(head, size));
}

} // namespace kavrel
