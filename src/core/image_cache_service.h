#pragma once

#include "png_text_chunks.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QThreadPool;

namespace kavrel {

/// A file operation of the image cache that failed: what went wrong and the file concerned.
class ImageFileError final : public std::exception
{
public:
    ImageFileError(QString message, QString path);

    [[nodiscard]] const char *what() const noexcept override { return m_utf8.constData(); }
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] const QString &path() const { return m_path; }

private:
    QString m_message;
    QString m_path;
    QByteArray m_utf8;
};

/// The result of a save: the file written at the place the user chose.
struct SavedImage
{
    QString file;
};

/// What the save-file dialog is asked to show.
struct SaveFileRequest
{
    /// The label of the one file-type group ("原始图片").
    QString filterLabel;
    /// The accepted extension, without its dot ("png").
    QString extension;
    /// The folder the dialog opens in; empty when the platform has no downloads folder.
    QString directory;
    QString suggestedName;
};

/// Downloads a URL into a file path; completes (with that path) once the file is written, or throws
/// the gateway client's GatewayException. In the program it is the gateway client's downloadFile.
using ImageDownloader = std::function<QCoro::Task<QString>(QString url, QString destination)>;
/// Shows the save-file dialog; returns the chosen path, or none when the user cancels.
using SaveLocationChooser = std::function<std::optional<QString>(const SaveFileRequest &request)>;

/// A disk copy of every gateway image the application shows or saves, addressed by URL. A URL
/// maps to a file name by a stable hash; the image is downloaded once through the injected
/// downloader, checked by its first bytes and handed out as a local file. There is no size limit
/// and no expiry.
///
/// Requests for the same cache file that overlap share one download: every caller gets its result,
/// and no two downloads ever write the same temporary file. A present file is replaced only by a
/// complete image, in one rename.
class ImageCacheService final
{
public:
    /// `cacheFolder` empty means "gateway_image_cache" in the per-user application data folder.
    explicit ImageCacheService(ImageDownloader downloader, QString cacheFolder = {});
    ~ImageCacheService();
    Q_DISABLE_COPY_MOVE(ImageCacheService)

    /// The local image file of `url`, downloading it when it is missing, damaged or `forceRefresh`
    /// is set. Throws the downloader's failure, or ImageFileError when the body is not an image or
    /// cannot be moved into place; the file already cached then stays as it was.
    QCoro::Task<QString> cachedFileFor(QString url, bool forceRefresh = false);
    /// Deletes the cache file of `url` and its temporary file.
    void removeCachedFileFor(const QString &url) const;
    /// The total size of the files directly inside the cache folder (read off the calling thread).
    QCoro::Task<qint64> cacheSizeBytes() const;
    /// Deletes the cache folder with everything in it and creates it again, empty (off the calling thread).
    QCoro::Task<void> clearCache() const;
    /// Asks `chooser` where to save `url`'s image; when a place was chosen, copies the cached image
    /// there (downloading it first when needed), overwriting a file that is there. With `pngText`,
    /// a PNG copy carries those text entries (other formats are copied as they are); the cached
    /// file is never changed. None after a cancel.
    QCoro::Task<std::optional<SavedImage>> saveImageAs(QString url, SaveLocationChooser chooser,
                                                       QList<PngTextEntry> pngText = {});

    /// "img-" + hash + extension.
    [[nodiscard]] static QString _cacheFileName(const QString &url);
    /// "kavrel-" + hash + extension: the name suggested when saving.
    [[nodiscard]] static QString _downloadFileName(const QString &url);
    /// 32-bit FNV-1a over the UTF-16 code units, as 8 lowercase hexadecimal digits.
    [[nodiscard]] static QString _stableHash(const QString &text);
    /// ".png", ".jpg", ".jpeg", ".webp" or ".gif" by the URL's path; ".png" when none matches.
    [[nodiscard]] static QString _extensionFromUrl(const QString &url);
    /// Whether the file's first 12 bytes carry a PNG, JPEG, WebP or GIF signature. Never throws.
    [[nodiscard]] static bool _isLikelyImageFile(const QString &path);
    /// The cache folder, created (with missing parents) when it does not exist.
    [[nodiscard]] QString _cacheDirectory() const;

private:
    struct Download;
    using Downloads = std::map<QString, std::shared_ptr<Download>>;

    /// Runs one download to its end. It holds nothing of the service, only the shared table of
    /// downloads, so a service destroyed meanwhile leaves it nothing freed to resume into.
    static QCoro::Task<void> runDownload(std::shared_ptr<Downloads> downloads, std::shared_ptr<Download> download,
                                         ImageDownloader downloader, QString url, QString target);
    /// The cache file of `url`. It depends only on the URL and the cache folder, which never
    /// changes, so it is remembered (up to kRememberedPaths URLs) rather than worked out on every hit.
    [[nodiscard]] QString targetPath(const QString &url) const;

    static constexpr qsizetype kRememberedPaths = 4096;

    ImageDownloader m_downloader;
    QString m_cacheFolder;
    /// Runs directory walks off the calling thread.
    std::unique_ptr<QThreadPool> m_fileWork;
    mutable QHash<QString, QString> m_targetPaths;
    /// Downloads in progress, by cache file path; shared with the downloads themselves.
    std::shared_ptr<Downloads> m_downloads = std::make_shared<Downloads>();
};

} // namespace kavrel
