#pragma once
// Writes one diagnostic line of the colour classes to the process's standard
// error stream and to the system log (syslog, priority LOG_ERR), the way the
// colour classes' callers expect their diagnostics to appear.
//
// Threads: stateless; any thread may call (each line is one write on each
// side).
#include "QLXSharedExport.h"

#include <QtCore/QString>

class QLXSHARED_EXPORT SystemLog
{
public:
    static void write(const QString &line);
};
