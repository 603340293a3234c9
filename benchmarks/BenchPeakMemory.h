#pragma once
// The peak resident memory of a process in megabytes (VmHWM), its resident
// memory now (VmRSS), and putting this process's peak back to its resident
// size now, so a benchmark run in a process with others reports its own peak.
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

// A figure in kB of a process's status ("VmHWM:", "VmRSS:"), in megabytes;
// 0 when the process or the figure is not there.
inline double benchStatusMegabytes(const QString &process, const QByteArray &field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// The peak of a process ("self", or a process id). A child's own rusage
// figure would not do: it counts the memory of this process, which the
// child was forked from, until exec.
inline double benchPeakMegabytes(const QString &process = QStringLiteral("self"))
{
    return benchStatusMegabytes(process, "VmHWM:");
}

// What a process holds in memory now.
inline double benchResidentMegabytes(const QString &process = QStringLiteral("self"))
{
    return benchStatusMegabytes(process, "VmRSS:");
}

// False when the kernel refused (then the peak stays the process's).
inline bool benchResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
