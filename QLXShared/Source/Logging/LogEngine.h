#pragma once
// Internal to QLXShared: the loggers behind the log calls. One asynchronous
// spdlog logger with a thread pool of its own (one thread, "qlx.logging"),
// so lines are written in the order they were handed over, to the sinks of
// the loggers that are added: the console (stderr) and the system log
// (syslog, identified by the program's name and pid), each with its
// ThreadLogger. The ThreadLoggers make the lines on the thread that logs;
// the logging thread only writes bytes, so it needs nothing that the
// process's static destructors take away while it drains the queue at exit.
//
// Lines are queued and a log call does not wait for the console or the
// system log: when the queue is nearly full (the console is a pipe nobody
// reads, say), queued lines are dropped and counted, and the next line that
// finds room is preceded by "<n> log lines were dropped: the log queue was
// full". Synchronous lines are never dropped: like flush() they wait until
// the logging thread has written and flushed everything queued before them.
// At exit the queue is drained and the thread ends; lines logged after that
// are written at once on the caller's thread.
//
// Threads: every member may be called from any thread. State is guarded by
// a mutex of the engine, taken alone and only to read or swap the loggers:
// never while handing a line to spdlog, writing to a sink or waiting for the
// logging thread; the logging thread never takes it. Lives until the process
// ends.
#include "QLXShared/Source/Logging/LoggingLevels.h"

#include <memory>

struct LogRecord;
class ThreadLogger;

class LogEngine
{
public:
    static LogEngine &shared();

    void write(const LogRecord &record, QLXLogMode mode);
    // Waits until every line queued before the call has been written.
    void flush();

    // Flushes, then detaches every logger.
    void removeAllLoggers();
    void addConsoleLogger(std::shared_ptr<const ThreadLogger> formatter);
    void addSystemLogger(std::shared_ptr<const ThreadLogger> formatter);

private:
    LogEngine();
    ~LogEngine() = delete;
    static void shutdownAtExit();
    void shutdown();

    struct State;
    State *m_state;
};
