#include "QLXShared/Source/Relaunch/RelaunchTool.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Power/ProcessTable.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QThread>

namespace {

const QString kRelaunchErrorDomain = QStringLiteral("RelaunchToolErrorDomain");

int failWith(plat::ErrorPtr *error, int code, const QString &description)
{
    plat::fail(error, plat::Error::make(kRelaunchErrorDomain, code, description));
    return code;
}

} // namespace

bool RelaunchTool::waitForProcessToEnd(qint64 processID, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (plat::ProcessTable::isRunning(processID)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kPollIntervalMs);
    }
    return true;
}

int RelaunchTool::run(const QStringList &arguments, int waitTimeoutMs, plat::ErrorPtr *error)
{
    if (arguments.size() != 2)
        return failWith(error, kBadArguments,
                        plat::format("Expected an executable path and a process identifier, got %d arguments.",
                                     int(arguments.size())));
    const QString executable = arguments.at(0);
    bool isNumber = false;
    const qint64 processID = arguments.at(1).toLongLong(&isNumber);
    const QFileInfo executableInfo(executable);
    if (!isNumber || processID <= 0 || !executableInfo.isAbsolute() || !executableInfo.isFile()
        || !executableInfo.isExecutable())
        return failWith(error, kBadArguments,
                        plat::format("\"%@\" is not an executable program or \"%@\" not a process identifier.",
                                     executable, arguments.at(1)));
    if (!waitForProcessToEnd(processID, waitTimeoutMs))
        return failWith(
            error, kStillRunning,
            plat::format("The process %d did not end within %d ms; not starting it again.", processID, waitTimeoutMs));
    if (!QProcess::startDetached(executable, {}))
        return failWith(error, kCouldNotStart, plat::format("Could not start %@ again.", executable));
    return kRelaunched;
}
