#include "QLXShared/Source/Logging/ThreadLogger.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QFileInfo>

const char *const ThreadLogger::kDateFormat = "yyyy-MM-dd HH:mm:ss.zzz";

ThreadLogger::ThreadLogger(bool includeDate, bool includeClassAndMethod)
    : m_includeDate(includeDate)
    , m_includeClassAndMethod(includeClassAndMethod)
{}

bool ThreadLogger::includeDate() const { return m_includeDate.load(std::memory_order_relaxed); }

void ThreadLogger::setIncludeDate(bool includeDate) { m_includeDate.store(includeDate, std::memory_order_relaxed); }

bool ThreadLogger::includeClassAndMethod() const { return m_includeClassAndMethod.load(std::memory_order_relaxed); }

void ThreadLogger::setIncludeClassAndMethod(bool includeClassAndMethod)
{
    m_includeClassAndMethod.store(includeClassAndMethod, std::memory_order_relaxed);
}

QString ThreadLogger::formatLogMessage(const QLXLogMessage &message) const
{
    QString prefix;
    if (includeDate()) {
        const QDateTime when = message.timestamp.isValid() ? message.timestamp : QDateTime::currentDateTime();
        prefix = when.toLocalTime().toString(QString::fromLatin1(kDateFormat)) + QLatin1Char(' ');
    }
    if (includeClassAndMethod()) {
        const QString className = QFileInfo(message.file).completeBaseName();
        return plat::format("%@[%@] [%@ %@] %@", prefix, message.queueLabel, className, message.function, message.text);
    }
    return plat::format("%@[%@] %@", prefix, message.queueLabel, message.text);
}
