/*
 * Lowers the calling thread's priority, with a thread-local flag limiting it to the first call.
 */
#include "thread_priority.h"

#include <QThread>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#endif

namespace kavrel {

void yieldToUserInterface()
{
    // The Linux branch adds 5 to the current nice value, so unguarded repeats would go 0, 5, 10.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#ifdef Q_OS_LINUX
    ::setpriority(PRIO_PROCESS, 0, ::getpriority(PRIO_PROCESS, 0) + 5);
#else
    QThread::currentThread()->setPriority(QThread::LowPriority);
#endif
}

} // namespace kavrel
