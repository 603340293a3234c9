#pragma once
// Level flags, level masks, the two contexts and the delivery choice of the
// log calls (see QLXLog.h).
//
// A site names one flag; it writes when its scope's level mask contains the
// flag. The settings keep levels as preference levels 0-4, which map one to
// one onto the masks Off, Errors, Warnings, Info and Verbose.
//
// Threads: plain constants; usable on every thread.
#include <QtCore/QtGlobal>

// Level flags: what one log site is.
enum QLXLogFlag : qint32 {
    kQLXLogFlagError = 1,
    kQLXLogFlagWarning = 2,
    kQLXLogFlagInfo = 4,
    kQLXLogFlagVerbose = 8,
};

// Level masks: which flags a scope writes.
enum QLXLogLevel : qint32 {
    kQLXLogLevelOff = 0,
    kQLXLogLevelErrors = 1,
    kQLXLogLevelWarnings = 3,
    kQLXLogLevelInfo = 7,
    kQLXLogLevelVerbose = 15,
};

// The context a site hands over with its line: framework sites (the base
// library's own, QLXSharedLog…) and application sites (QLXLog…).
enum QLXLogContext : qint32 {
    kQLXLogContextShared = 1,
    kQLXLogContextApplication = 32,
};

// Whether a site returns as soon as its line is queued, or waits until the
// loggers have written it (for the few sites that must not lose a line when
// the process dies right after, such as render callbacks).
enum QLXLogMode : qint32 {
    kQLXLogAsync = 0,
    kQLXLogSync = 1,
};
