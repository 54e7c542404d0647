#include "file_lock.h"

#include <QElapsedTimer>

#ifdef Q_OS_UNIX
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#else
#include <QLockFile>
#endif

namespace kavrel {

namespace {

#ifdef Q_OS_UNIX
constexpr int kRetryMs = 10;
#else
/// A program killed while taking a QLockFile leaves a lock file that does not name its holder yet
/// (QLockFile creates the file before writing into it), which Qt counts as held until it is older
/// than the stale time: 30 seconds by default, longer than any wait. A lock whose holder still
/// runs is never taken away, whatever its age: its holder keeps a system lock on the file.
constexpr int kStaleLockMs = 2000;
#endif

} // namespace

FileLock::FileLock(QString path) : m_path(std::move(path)) {}

#ifdef Q_OS_UNIX

FileLock::~FileLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // closing the file releases the lock
}

bool FileLock::tryLock(int waitMs)
{
    if (m_fd >= 0)
        return true;
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    QElapsedTimer waited;
    waited.start();
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || waited.elapsed() >= waitMs) {
            ::close(fd);
            return false;
        }
        QThread::msleep(kRetryMs);
    }
    m_fd = fd;
    return true;
}

#else

FileLock::~FileLock() = default; // QLockFile unlocks (and removes the file) when destroyed

// Qt removes a stale lock only while holding a second lock file beside it (".rmlock"), which counts
// as held for 30 seconds when a program was killed while creating it. So once a try has failed, such
// a leftover is cleared with the short stale time (taking and releasing it) before the next try; one
// that a live program holds is left alone. A free lock is taken at once, without the second file.
bool FileLock::tryLock(int waitMs)
{
    if (!m_lock) {
        m_lock = std::make_unique<QLockFile>(m_path);
        m_lock->setStaleLockTime(kStaleLockMs);
    }
    if (m_lock->tryLock(0))
        return true;
    QElapsedTimer waited;
    waited.start();
    do {
        QLockFile removal(m_path + QStringLiteral(".rmlock"));
        removal.setStaleLockTime(kStaleLockMs);
        if (removal.tryLock(0))
            removal.unlock();
        if (m_lock->tryLock(200))
            return true;
    } while (waited.elapsed() < waitMs);
    return false;
}

#endif

} // namespace kavrel
