#pragma once
// The log calls. Four forms, each a macro that captures the source file,
// the function and the line of the site:
//
//   QLXLog(flag, mode, format, args...)                    application site
//   QLXLogInArea(area, flag, mode, format, args...)        application site in an area
//   QLXSharedLog(flag, mode, format, args...)              framework site
//   QLXSharedLogInArea(area, flag, mode, format, args...)  framework site in an area
//
//   QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot add effect %@: %@", name, error);
//   QLXLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync, "Device %@ started", uid);
//
// Framework sites are the base library's own (and the few of the modern
// library's trash with undo); they use the mask sharedLogLevel. Every other
// site uses applicationLogLevel. flag is one of kQLXLogFlagError, …Warning,
// …Info, …Verbose (LoggingLevels.h); area one of the constants of
// LoggingAreas.h or an OR of several; mode kQLXLogAsync (almost every site)
// or kQLXLogSync (waits until the loggers have written the line).
//
// A site writes when logging is enabled, its scope's level mask contains its
// flag and, for the area forms, every bit of its area is enabled. The check
// reads three atomics; when it fails the format arguments are not evaluated.
// When it passes, the text is made by plat::format (typed arguments; the
// format is code, outside text is only ever an argument) on the calling
// thread, and handed to the loggers with the site's file, function and line,
// the label of the calling queue and the time. The loggers (the console and
// the system log, see ThreadLogger.h) write on their own thread.
//
// No lock is held while the arguments are formatted: describing an argument
// may take any lock of the system, or log itself.
//
// Threads: usable on every thread, also during the library's load.
#include "QLXSharedExport.h"
#include "Platform/Foundation/Format.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/LoggingLevels.h"
#include "QLXShared/Source/Logging/LoggingState.h"

#include <QtCore/QString>

#include <atomic>

namespace qlx_log_detail {

// Where a line comes from and how it is to be delivered.
struct SiteInfo
{
    qint32 levelMask; // the scope's mask at the check
    qint32 flag;
    qint32 context; // kQLXLogContextShared or kQLXLogContextApplication
    QLXLogMode mode;
    const char *file;
    const char *function;
    int line;
};

// Whether a site with this scope mask, area (0 for none) and flag writes now.
inline bool siteWrites(const std::atomic<qint32> &levelMask, quint64 area, qint32 flag) noexcept
{
    if (!qlx_loggingEnabled.load(std::memory_order_relaxed))
        return false;
    if ((additionalApplicationLogLevel.load(std::memory_order_relaxed) & area) != area)
        return false;
    return (levelMask.load(std::memory_order_relaxed) & flag) != 0;
}

// Hands one line to the loggers (the site has checked).
QLXSHARED_EXPORT void writeLine(const SiteInfo &site, const QString &text);

// Check and hand-over in one, for code that forwards lines it has already
// made together with its own source location (file and function are
// copied). Sites should use the macros, which skip formatting when the line
// would not be written.
QLXSHARED_EXPORT void logText(QLXLogContext context, quint64 area, qint32 flag, QLXLogMode mode, const QString &text,
                              const char *file, const char *function, int line);

inline const std::atomic<qint32> &levelMaskOf(QLXLogContext context) noexcept
{
    return context == kQLXLogContextShared ? sharedLogLevel : applicationLogLevel;
}

} // namespace qlx_log_detail

#define QLX_LOG_SITE_(context, area, flag, mode, ...)                                                                  \
    do {                                                                                                               \
        const std::atomic<qint32> &qlxLevelMask_ = qlx_log_detail::levelMaskOf(context);                               \
        if (qlx_log_detail::siteWrites(qlxLevelMask_, quint64(area), qint32(flag)))                                    \
            qlx_log_detail::writeLine(qlx_log_detail::SiteInfo {qlxLevelMask_.load(std::memory_order_relaxed),         \
                                                                qint32(flag), qint32(context), QLXLogMode(mode),       \
                                                                __FILE__, __func__, __LINE__},                         \
                                      plat::format(__VA_ARGS__));                                                      \
    } while (false)

#define QLXLog(flag, mode, ...) QLX_LOG_SITE_(kQLXLogContextApplication, 0, flag, mode, __VA_ARGS__)
#define QLXLogInArea(area, flag, mode, ...) QLX_LOG_SITE_(kQLXLogContextApplication, area, flag, mode, __VA_ARGS__)
#define QLXSharedLog(flag, mode, ...) QLX_LOG_SITE_(kQLXLogContextShared, 0, flag, mode, __VA_ARGS__)
#define QLXSharedLogInArea(area, flag, mode, ...) QLX_LOG_SITE_(kQLXLogContextShared, area, flag, mode, __VA_ARGS__)
