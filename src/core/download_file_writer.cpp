#include "download_file_writer.h"

#include "file_writeback.h"
#include "thread_priority.h"

#include <QPromise>

#include <memory>

namespace kavrel {

namespace {

// How much is written between two requests to start the writeback.
constexpr qint64 kWritebackStep = 4 * 1024 * 1024;

} // namespace

DownloadFileWriter::DownloadFileWriter(const QString &path) : m_file(path)
{
    // One thread keeps the chunks in their order.
    m_thread.setMaxThreadCount(1);
    // The thread lives as long as the writer, so the priority given to it holds for every write.
    m_thread.setExpiryTimeout(-1);
    m_thread.start(yieldToUserInterface);
}

DownloadFileWriter::~DownloadFileWriter()
{
    m_abandoned = true;
    m_thread.waitForDone();
}

bool DownloadFileWriter::open()
{
    return m_file.open(QIODevice::WriteOnly);
}

bool DownloadFileWriter::append(const QByteArray &chunk)
{
    if (m_failed)
        return false;
    m_queued += chunk.size();
    m_thread.start([this, chunk] { write(chunk); });
    return !m_failed;
}

void DownloadFileWriter::write(const QByteArray &chunk)
{
    if (!m_abandoned && !m_failed) {
        if (m_file.write(chunk) != chunk.size()) {
            m_failed = true;
        } else {
            m_written += chunk.size();
            if (m_written - m_writebackStarted >= kWritebackStep) {
                // Wait for the step before the last to reach the disk, then start the last one:
                // at most two steps are ever unwritten, so the final sync is short.
                awaitWriteback(m_file, m_writebackDone, m_writebackStarted - m_writebackDone);
                m_writebackDone = m_writebackStarted;
                startWriteback(m_file, m_writebackStarted, m_written - m_writebackStarted);
                m_writebackStarted = m_written;
            }
        }
    }
    m_queued -= chunk.size();
}

QFuture<bool> DownloadFileWriter::finish()
{
    // A promise, not QtConcurrent::run: a QFuture of a runnable lets a waiting thread take the
    // runnable out of the pool's queue and run it at once, ahead of the writes still queued.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    m_thread.start([this, promise] {
        promise->addResult(!m_failed && m_file.commit());
        promise->finish();
    });
    return future;
}

} // namespace kavrel
