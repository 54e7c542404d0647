#pragma once

#include <QString>

#include <memory>

class QLockFile;

namespace kavrel {

/// An exclusive lock between programs, held on a lock file beside the data it guards, for the
/// life of the object once taken.
///
/// On Unix it is a kernel lock on the file (flock, which QLockFile takes as well): the system
/// drops it when its holder exits or is killed, so no stale lock is ever left behind, and taking
/// it writes nothing to disk. The lock file stays in place (removing it would let two programs
/// hold locks on two different files of the same name). Elsewhere it is a QLockFile, whose
/// stale-lock rules are worked around as described in the source.
class FileLock final
{
public:
    explicit FileLock(QString path);
    ~FileLock();
    Q_DISABLE_COPY_MOVE(FileLock)

    /// Takes the lock, waiting up to `waitMs` for another holder to let go.
    [[nodiscard]] bool tryLock(int waitMs);

private:
    QString m_path;
#ifdef Q_OS_UNIX
    int m_fd = -1;
#else
    std::unique_ptr<QLockFile> m_lock;
#endif
};

} // namespace kavrel
