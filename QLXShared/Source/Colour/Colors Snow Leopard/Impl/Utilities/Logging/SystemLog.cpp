#include "QLXShared/Source/Colour/Colors Snow Leopard/Impl/Utilities/Logging/SystemLog.h"

#include <cstdio>
#include <syslog.h>

void SystemLog::write(const QString &line)
{
    const QByteArray text = line.toUtf8();
    const QByteArray terminated = text + '\n';
    std::fwrite(terminated.constData(), 1, size_t(terminated.size()), stderr);
    std::fflush(stderr);
    // The text is only ever an argument, never the format.
    syslog(LOG_USER | LOG_ERR, "%s", text.constData());
}
