#pragma once
// The formatter of the console and system-log loggers: turns a log message
// into one line.
//
//   "2026-12-13 14:30:16.042 [com.qlx.v3.model] Saved project"   (includeDate)
//   "[main] [ProjectWindow saveDocument] Saved project"          (includeClassAndMethod)
//
// The date (local time, "yyyy-MM-dd HH:mm:ss.zzz") is the moment the site
// handed the line over; the class is the source file's name without folder
// and extension.
//
// Threads: the two switches are atomics: a formatter may be changed while the
// logging thread uses it.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Logging/QLXLogMessage.h"

#include <QtCore/QString>

#include <atomic>

class QLXSHARED_EXPORT ThreadLogger
{
public:
    // The date format of the prefix, in Qt's notation.
    static const char *const kDateFormat;

    ThreadLogger() = default;
    ThreadLogger(bool includeDate, bool includeClassAndMethod);

    bool includeDate() const;
    void setIncludeDate(bool includeDate);
    bool includeClassAndMethod() const;
    void setIncludeClassAndMethod(bool includeClassAndMethod);

    QString formatLogMessage(const QLXLogMessage &message) const;

private:
    std::atomic<bool> m_includeDate {false};
    std::atomic<bool> m_includeClassAndMethod {false};
};
