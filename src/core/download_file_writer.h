#pragma once

#include <QByteArray>
#include <QFuture>
#include <QSaveFile>
#include <QThreadPool>

#include <atomic>

namespace kavrel {

/// Writes a download's body into its file on a thread of its own, in arrival order, so that neither
/// the writes nor the disk's pace hold up the thread that receives the body (the user interface's).
/// The file is a QSaveFile: it takes its final name only in `finish`, after a sync, so a cut
/// download or a crash never leaves a torn file under that name. The writeback is started every
/// few megabytes while the body arrives, which leaves the final sync little to do.
class DownloadFileWriter final
{
public:
    explicit DownloadFileWriter(const QString &path);
    /// Abandons what is still queued; without a successful `finish` the file keeps no trace.
    ~DownloadFileWriter();
    Q_DISABLE_COPY_MOVE(DownloadFileWriter)

    [[nodiscard]] bool open();
    /// Queues a chunk for writing without waiting; false once a write has failed.
    bool append(const QByteArray &chunk);
    /// Whether more than `kMaxQueued` bytes wait to be written (a disk slower than the network):
    /// the caller holds further chunks back until it is not, so memory stays bounded.
    [[nodiscard]] bool backlogged() const { return m_queued > kMaxQueued; }
    /// Writes what is queued, syncs the file and gives it its final name: true on success.
    [[nodiscard]] QFuture<bool> finish();

    static constexpr qint64 kMaxQueued = 4 * 1024 * 1024;

private:
    void write(const QByteArray &chunk);

    QSaveFile m_file;
    QThreadPool m_thread;
    std::atomic<qint64> m_queued{0};
    std::atomic<bool> m_failed{false};
    std::atomic<bool> m_abandoned{false};
    // Used on the writing thread only.
    qint64 m_written = 0;
    qint64 m_writebackStarted = 0;
    qint64 m_writebackDone = 0;
};

} // namespace kavrel
