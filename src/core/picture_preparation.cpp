/*
 * Scales wide pictures down and stores pasted image data as files in a folder that belongs to this
 * run. The coroutines prepare and writePicture obtain the run folder on the calling thread and
 * pass its path to static functions on a worker thread. Those touch no members and report failure
 * as an empty string, which the coroutines turn into a LocalError. The folder and its lock come
 * into being together on first use and go together in the destructor; release removes single files
 * earlier.
 */
#include "picture_preparation.h"

#include "gateway_exception.h"
#include "logging.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

namespace kavrel {

namespace {

constexpr QFile::Permissions kOwnerOnlyFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kOwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr char kLockName[] = "run.lock";

// An alpha channel alone does not count: a picture whose pixels are all opaque gives false and can
// be stored as JPEG, which has no transparency.
bool hasTransparency(const QImage &image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) < 255)
                return true;
        }
    }
    return false;
}

// Removes the run folders that no living process holds.
void removeLeftovers(const QString &root, const QString &ownRun)
{
    const QFileInfoList runs = QDir(root).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
    for (const QFileInfo &run : runs) {
        if (run.absoluteFilePath() == ownRun)
            continue;
        QLockFile lock(QDir(run.absoluteFilePath()).filePath(QLatin1String(kLockName)));
        lock.setStaleLockTime(0); // held by a process for its life: stale only when that process is gone
        // A timeout of 0 returns at once, so run folders still in use are passed over without a
        // wait.
        if (!lock.tryLock(0))
            continue;
        // Unlocking closes and deletes the lock file first; Windows would refuse to remove the
        // folder while it is open.
        lock.unlock();
        if (!QDir(run.absoluteFilePath()).removeRecursively())
            qCWarning(lcPictures) << "could not remove the leftover picture folder" << run.absoluteFilePath();
    }
}

} // namespace

PicturePreparation::PicturePreparation(QString root) : m_root(std::move(root))
{
    if (m_root.isEmpty()) {
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
        if (!cache.isEmpty())
            m_root = QDir(cache).filePath(QStringLiteral("prepared-pictures"));
    }
}

PicturePreparation::~PicturePreparation()
{
    // QDir takes an empty path as the current working directory, so without this test an unused
    // object would delete that directory's contents.
    if (m_runFolder.isEmpty())
        return;
    m_lock.reset(); // unlocks and removes the lock file
    QDir(m_runFolder).removeRecursively();
}

QString PicturePreparation::runFolder()
{
    if (!m_runFolder.isEmpty())
        return m_runFolder;
    if (m_root.isEmpty() || !QDir().mkpath(m_root))
        return {};
    QFile::setPermissions(m_root, kOwnerOnlyFolder);
    const QString run = QDir(m_root).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!QDir().mkdir(run) || !QFile::setPermissions(run, kOwnerOnlyFolder))
        return {};
    auto lock = std::make_unique<QLockFile>(QDir(run).filePath(QLatin1String(kLockName)));
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        QDir(run).removeRecursively();
        return {};
    }
    // The members are set only once the lock is held. After a failure m_runFolder is still empty,
    // and the next call tries again under a new name.
    m_lock = std::move(lock);
    m_runFolder = run;
    removeLeftovers(m_root, m_runFolder);
    return m_runFolder;
}

QString PicturePreparation::prepareInto(const QString &path, const QString &folder)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Asks for the size without decoding the pixels; it is the stored size, before the orientation
    // is applied.
    QSize size = reader.size();
    if (!size.isValid())
        return {};
    // The width limit applies to the upright picture. One stored as 4000x1200 with a quarter turn
    // counts as 1200 wide and is used as picked. The 270 degree value contains this flag too, so
    // both quarter turns are covered.
    if (reader.transformation().testFlag(QImageIOHandler::TransformationRotate90))
        size.transpose();
    // Comes before the folder test below, so narrow pictures still work when no run folder could
    // be created.
    if (size.width() <= kMaxWidth)
        return path;

    const QImage image = reader.read();
    if (image.isNull() || folder.isEmpty())
        return {};
    // The height follows in proportion: 4000x3000 becomes 1600x1200.
    const QImage scaled = image.scaledToWidth(kMaxWidth, Qt::SmoothTransformation);
    const bool png = hasTransparency(scaled);
    const QString target =
        QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + (png ? QStringLiteral(".png") : QStringLiteral(".jpg")));
    // QSaveFile writes to a temporary file and renames it on commit, so each early return below
    // leaves no partial file under the target name.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.setPermissions(kOwnerOnlyFile);
    // The quality of -1 selects the encoder's default for PNG; kQuality applies to JPEG only.
    if (!scaled.save(&file, png ? "PNG" : "JPEG", png ? -1 : kQuality) || !file.commit())
        return {};
    return target;
}

QString PicturePreparation::writePictureInto(const QImage &image, const QString &folder)
{
    // An empty folder means that runFolder failed; the file name alone would resolve to the
    // working directory.
    if (image.isNull() || folder.isEmpty())
        return {};
    const QString target = QDir(folder).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".png"));
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.setPermissions(kOwnerOnlyFile);
    if (!image.save(&file, "PNG") || !file.commit())
        return {};
    return target;
}

// The image is taken by value because the coroutine's frame must own it across the suspension; a
// reference could outlive the caller's object.
QCoro::Task<QString> PicturePreparation::writePicture(QImage image)
{
    const QString folder = runFolder();
    const QString written = co_await QtConcurrent::run(&PicturePreparation::writePictureInto, image, folder);
    if (written.isEmpty())
        throw LocalError(QStringLiteral("无法保存粘贴的图片。"));
    co_return written;
}

void PicturePreparation::release(const QString &path)
{
    const QFileInfo file(path);
    // Callers can pass whatever prepare returned: a picked file handed back unchanged fails this
    // test unless it lies directly in the run folder.
    if (m_runFolder.isEmpty() || file.absolutePath() != QFileInfo(m_runFolder).absoluteFilePath())
        return;
    if (!QFile::remove(file.absoluteFilePath()) && file.exists())
        qCWarning(lcPictures) << "could not remove the prepared picture" << path;
}

QCoro::Task<QString> PicturePreparation::prepare(QString path)
{
    // Fetched before the suspension, so the worker thread gets a plain path and never touches the
    // members that runFolder changes.
    const QString folder = runFolder();
    const QString prepared = co_await QtConcurrent::run(&PicturePreparation::prepareInto, path, folder);
    if (prepared.isEmpty())
        throw LocalError(QStringLiteral("无法读取图片文件：%1").arg(path));
    co_return prepared;
}

} // namespace kavrel
