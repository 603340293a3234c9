#pragma once
// The system's process table, read from /proc: each process's identifier,
// its parent's, its command name (the kernel keeps the first 15 bytes of the
// program's file name) and the path of its executable (empty where this
// user may not read it, for instance for other users' processes).
//
// A process that ends while the table is read is left out.
//
// Threads: stateless; any thread.
#include "PlatformPowerExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <optional>
#include <vector>

namespace plat {

struct PLAT_POWER_EXPORT ProcessInfo
{
    qint64 processID = 0;
    qint64 parentProcessID = 0;
    QString name;
    QString executablePath;
};

class PLAT_POWER_EXPORT ProcessTable
{
public:
    // Longest command name the kernel keeps.
    static constexpr int kMaximumNameLength = 15;

    ProcessTable() = delete;

    // Every process; nullopt with *error (kPosixErrorDomain, the errno) when
    // /proc cannot be read.
    static std::optional<std::vector<ProcessInfo>> allProcesses(ErrorPtr *error = nullptr);

    // One process; nullopt with *error when there is no such process.
    static std::optional<ProcessInfo> process(qint64 processID, ErrorPtr *error = nullptr);

    // Whether a process with the identifier runs: one that has ended and
    // waits for its parent to collect it (a zombie) does not count.
    static bool isRunning(qint64 processID);

    static qint64 currentProcessID();
};

} // namespace plat
