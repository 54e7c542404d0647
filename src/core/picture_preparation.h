#pragma once

#include <QImage>
#include <QString>

#include <QCoroTask>

#include <memory>

class QLockFile;

namespace kavrel {

/// Prepares pictures the user picks for upload (a reference picture for prompt candidates, a
/// pasted source image): a picture wider than kMaxWidth is scaled down to that width, its
/// orientation applied, and encoded as JPEG at kQuality (PNG when it has transparency) into the
/// program's own folder; a narrower one is used as picked.
///
/// The folder is per user and owner-only. Each process writes into its own run folder, held by a
/// lock file while the process lives, and removed when this object goes; run folders that no
/// living process holds any more (a crash) are removed on first use.
class PicturePreparation final
{
public:
    static constexpr int kMaxWidth = 1600;
    static constexpr int kQuality = 92;

    /// `root`: the folder of the run folders; empty means "prepared-pictures" in the per-user cache.
    explicit PicturePreparation(QString root = {});
    ~PicturePreparation();
    Q_DISABLE_COPY_MOVE(PicturePreparation)

    /// The file to upload for the picture at `path`. Decoding and encoding run off the calling
    /// thread; a prepared file is complete before its path is returned. Throws LocalError
    /// ("无法读取图片文件：PATH") when the picture cannot be read or the copy cannot be written.
    QCoro::Task<QString> prepare(QString path);

    /// The work of prepare() on the calling thread, writing into `folder`; empty on failure.
    [[nodiscard]] static QString prepareInto(const QString &path, const QString &folder);

    /// A PNG file of image data (a pasted or dropped picture), encoded off the calling thread into
    /// the run folder, owner-only and complete before its path is returned. Throws LocalError
    /// ("无法保存粘贴的图片。") when it cannot be written.
    QCoro::Task<QString> writePicture(QImage image);
    /// The work of writePicture() on the calling thread; empty on failure.
    [[nodiscard]] static QString writePictureInto(const QImage &image, const QString &folder);

    /// Removes a file this object wrote; any other path is left alone.
    void release(const QString &path);

private:
    /// The run folder of this process, created (and earlier runs' leftovers removed) on first use.
    [[nodiscard]] QString runFolder();

    QString m_root;
    QString m_runFolder;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace kavrel
