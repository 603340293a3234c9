#pragma once
// The one place where the string, file-manager and object additions write
// their log lines. Every log line of these additions leaves through
// categories_detail::log() / logInArea(), so that the base library's logging
// (levels, area masks, the enabled switch) can take them over here alone.
// Until then the lines go to Qt's message handler (stderr).
//
// Internal to QLXShared (not exported); stateless, safe on every thread.
#include <QtCore/QByteArray>
#include <QtCore/QLoggingCategory>
#include <QtCore/QString>

#include <source_location>

namespace categories_detail {

enum class LogLevel { Error = 1, Warning = 2, Info = 4, Verbose = 8 };

// Framework lines are the base library's own; application lines are logged
// on behalf of the calling code.
enum class LogForm { Framework, Application };

inline const QLoggingCategory &logCategory()
{
    static const QLoggingCategory category("qlx.categories");
    return category;
}

inline void writeLogLine(LogLevel level, const QString &line, const std::source_location &where)
{
    const QMessageLogger logger(where.file_name(), int(where.line()), where.function_name());
    switch (level) {
    case LogLevel::Error:
        logger.critical(logCategory()).noquote() << line;
        break;
    case LogLevel::Warning:
        logger.warning(logCategory()).noquote() << line;
        break;
    case LogLevel::Info:
        logger.info(logCategory()).noquote() << line;
        break;
    case LogLevel::Verbose:
        logger.debug(logCategory()).noquote() << line;
        break;
    }
}

inline void log(LogLevel level, LogForm form, const QString &message,
                const std::source_location &where = std::source_location::current())
{
    const char *origin = form == LogForm::Framework ? "[QLXShared] " : "";
    writeLogLine(level, QString::fromLatin1(origin) + message, where);
}

inline void logInArea(LogLevel level, const char *area, const QString &message,
                      const std::source_location &where = std::source_location::current())
{
    writeLogLine(level, QStringLiteral("[%1] ").arg(QLatin1String(area)) + message, where);
}

} // namespace categories_detail
