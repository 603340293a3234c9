#pragma once
// Finding running processes by name in the system's process table
// (plat::ProcessTable, read from /proc).
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"

#include <QtCore/QtGlobal>

#include <sys/types.h>

// Results of getAllPIDsForProcessName().
enum : qint32 {
    kProcessLookupFound = 0, // at least one process matched
    kProcessLookupNoMatch = -1, // no process matched
    kProcessLookupBadArguments = -2, // null name, array or count, or capacity 0
    kProcessLookupNoTable = -3, // the process table cannot be read (*systemError = errno)
    kProcessLookupNoMemory = -4, // no memory for the table (*systemError = ENOMEM)
    kProcessLookupArrayTooSmall = -5 // more matches than the array holds
};

// Stores the identifiers of the processes whose command name equals the
// name in its first 15 characters (as much of a name as the kernel keeps)
// in pidArray, at most arrayCapacity of them, and their number in
// *numberOfProcessesFound. The array is cleared first; systemError may be
// null. Answers one of the results above.
QLXSHARED_EXPORT qint32 getAllPIDsForProcessName(const char *processName, pid_t *pidArray, quint32 arrayCapacity,
                                                 quint32 *numberOfProcessesFound, qint32 *systemError);
