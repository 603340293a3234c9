#pragma once
// Internal to QLXShared: the plain console log, for the few messages that
// must reach the console whatever logging's switches say (logging being
// switched on or off, diagnostics of the debugging aids). Writes one line
//   "<yyyy-MM-dd HH:mm:ss.zzz> <program>[<pid>:<thread id>] <text>"
// to stderr at once, with a single write so lines of several threads never
// interleave.
//
// Threads: stateless; any thread, also during load and exit.
#include <QtCore/QString>

class ConsoleLog
{
public:
    ConsoleLog() = delete;

    static void write(const QString &text);
};
