#include "QLXShared/Source/Relaunch/ProcessLookup.h"

#include "Platform/Power/ProcessTable.h"

#include <QtCore/QByteArray>

#include <cerrno>
#include <new>

namespace {

// The first 15 bytes of a command name: all the kernel keeps of it.
QByteArray commandNamePrefix(const QByteArray &name) { return name.left(plat::ProcessTable::kMaximumNameLength); }

} // namespace

qint32 getAllPIDsForProcessName(const char *processName, pid_t *pidArray, quint32 arrayCapacity,
                                quint32 *numberOfProcessesFound, qint32 *systemError)
{
    if (!processName || !pidArray || !numberOfProcessesFound || arrayCapacity == 0)
        return kProcessLookupBadArguments;
    std::fill(pidArray, pidArray + arrayCapacity, pid_t(0));
    *numberOfProcessesFound = 0;
    if (systemError)
        *systemError = 0;

    std::optional<std::vector<plat::ProcessInfo>> table;
    plat::ErrorPtr error;
    try {
        table = plat::ProcessTable::allProcesses(&error);
    } catch (const std::bad_alloc &) {
        if (systemError)
            *systemError = ENOMEM;
        return kProcessLookupNoMemory;
    }
    if (!table) {
        if (systemError)
            *systemError = qint32(error->code());
        return kProcessLookupNoTable;
    }

    const QByteArray wanted = commandNamePrefix(QByteArray(processName));
    for (const plat::ProcessInfo &process : *table) {
        if (process.processID <= 0 || commandNamePrefix(process.name.toUtf8()) != wanted)
            continue;
        if (*numberOfProcessesFound >= arrayCapacity)
            return kProcessLookupArrayTooSmall;
        pidArray[(*numberOfProcessesFound)++] = pid_t(process.processID);
    }
    return *numberOfProcessesFound == 0 ? kProcessLookupNoMatch : kProcessLookupFound;
}
