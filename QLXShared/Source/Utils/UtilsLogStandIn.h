#pragma once
// STAND-IN, internal to the Utils folder: log calls of these utilities until
// the base library's logging (levels, areas, switches, its own lock) is
// available; every call site here is to move to its framework-site log form
// then, and this header is to go. Writes through Qt's message handler.
#include <QtCore/QDebug>
#include <QtCore/QString>

namespace utils_log {

inline void error(const QString &text)
{
    qCritical().noquote() << text;
}

inline void warning(const QString &text)
{
    qWarning().noquote() << text;
}

inline void info(const QString &text)
{
    qInfo().noquote() << text;
}

} // namespace utils_log
