#include "QLXShared/Source/Logging/ConsoleLog.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QDateTime>

#include <errno.h>
#include <sys/syscall.h>
#include <unistd.h>

void ConsoleLog::write(const QString &text)
{
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const QByteArray line = plat::format("%@ %s[%d:%ld] %@\n", now, program_invocation_short_name, int(::getpid()),
                                         long(::syscall(SYS_gettid)), text)
                                .toUtf8();
    const char *data = line.constData();
    qsizetype left = line.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}
