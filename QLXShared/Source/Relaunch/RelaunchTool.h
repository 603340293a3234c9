#pragma once
// The work of the relaunch tool, the small program the application starts
// just before it quits in order to be started again: it is given the
// application's executable path and process identifier, waits until that
// process has ended, and then starts the executable again as a process of
// its own (no shell, no arguments).
//
// Threads: stateless; runs on the calling thread (the tool's main thread).
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QStringList>

class QLXSHARED_EXPORT RelaunchTool
{
public:
    static constexpr int kDefaultWaitTimeoutMs = 60000;
    static constexpr int kPollIntervalMs = 50;

    // Exit codes of run().
    enum ExitCode : int {
        kRelaunched = 0,
        kBadArguments = 64, // not "<absolute executable path> <process id>"
        kStillRunning = 65, // the process did not end in time
        kCouldNotStart = 66, // the executable could not be started
    };

    RelaunchTool() = delete;

    // arguments: the executable path and the process identifier (decimal),
    // without the tool's own name. Answers one of the exit codes; *error
    // says what went wrong.
    static int run(const QStringList &arguments, int waitTimeoutMs = kDefaultWaitTimeoutMs,
                   plat::ErrorPtr *error = nullptr);

    // Waits until the process has ended; false when it still runs after
    // timeoutMs.
    static bool waitForProcessToEnd(qint64 processID, int timeoutMs);
};
