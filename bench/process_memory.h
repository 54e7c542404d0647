#pragma once

// The memory figures of a process, read from /proc (Linux only).

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kavrel::bench {

/// The figure `field` ("VmRSS:", "Pss:") of the /proc file `file` of `process` ("self" or a
/// process id), in kilobytes; -1 when it cannot be read.
inline qint64 procKb(const QString &process, const char *file, const char *field)
{
    QFile status(QStringLiteral("/proc/%1/%2").arg(process, QLatin1String(file)));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

/// A /proc/self/status figure in kilobytes ("VmRSS:", "VmHWM:").
inline qint64 statusKb(const char *field)
{
    return procKb(QStringLiteral("self"), "status", field);
}

/// The proportional set size of `process` ("self" or a process id) in kilobytes, or -1.
inline qint64 pssKb(const QString &process = QStringLiteral("self"))
{
    return procKb(process, "smaps_rollup", "Pss:");
}

} // namespace kavrel::bench
