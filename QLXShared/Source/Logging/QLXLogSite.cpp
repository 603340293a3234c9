// The hand-over of the log calls (QLXLog.h) to the loggers.
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "QLXShared/Source/Logging/LogEngine.h"
#include "QLXShared/Source/Logging/LogRecord.h"

#include <pthread.h>

namespace {

// The calling dispatch queue's label; on threads that run no queue, the
// thread's name.
QByteArray callerLabel()
{
    const QString label = plat::DispatchQueue::currentQueueLabel();
    if (!label.isEmpty())
        return label.toUtf8();
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0)
        return QByteArray();
    return QByteArray(name);
}

} // namespace

namespace qlx_log_detail {

void writeLine(const SiteInfo &site, const QString &text)
{
    LogRecord record;
    record.levelMask = site.levelMask;
    record.flag = site.flag;
    record.context = site.context;
    record.line = site.line;
    record.queueLabel = callerLabel();
    record.file = QByteArray(site.file ? site.file : "");
    record.function = QByteArray(site.function ? site.function : "");
    record.text = text.toUtf8();
    LogEngine::shared().write(record, site.mode);
}

void logText(QLXLogContext context, quint64 area, qint32 flag, QLXLogMode mode, const QString &text, const char *file,
             const char *function, int line)
{
    const std::atomic<qint32> &levelMask = levelMaskOf(context);
    if (!siteWrites(levelMask, area, flag))
        return;
    writeLine(SiteInfo {levelMask.load(std::memory_order_relaxed), flag, qint32(context), mode, file, function, line},
              text);
}

} // namespace qlx_log_detail
