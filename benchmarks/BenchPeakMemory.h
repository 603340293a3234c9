#pragma once
// The peak resident memory of a process in megabytes (VmHWM), and putting
// this process's peak back to its resident size now, so a benchmark run in a
// process with others reports its own peak.
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

// The peak of a process ("self", or a process id). A child's own rusage
// figure would not do: it counts the memory of this process, which the
// child was forked from, until exec.
inline double benchPeakMegabytes(const QString &process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    return 0;
}

// False when the kernel refused (then the peak stays the process's).
inline bool benchResetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
