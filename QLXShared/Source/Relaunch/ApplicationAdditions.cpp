#include "QLXShared/Source/Relaunch/ApplicationAdditions.h"

#include "QLXShared/Source/Categories/StringResourceExpansion.h"
#include "QLXShared/Source/Logging/ConsoleLog.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Bundle/Bundle.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Power/ProcessTable.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QProcess>

namespace ApplicationAdditions {

const QString kRelaunchToolPath = QStringLiteral("/relaunch.app/Contents/MacOS/relaunch");

QString relaunchToolPath() { return StringResourceExpansion::resourceFolderPath() + kRelaunchToolPath; }

QStringList relaunchArguments()
{
    return {plat::Bundle::main().executablePath(), plat::format("%d", plat::ProcessTable::currentProcessID())};
}

void relaunch(QObject *)
{
    const QString tool = relaunchToolPath();
    const QFileInfo toolInfo(tool);
    if (!toolInfo.isFile() || !toolInfo.isExecutable())
        return;
    const QStringList arguments = relaunchArguments();
    ConsoleLog::write(plat::format("Args to relaunch: %@", arguments));
    if (!QProcess::startDetached(tool, arguments)) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Could not start the relaunch tool %@", tool);
        return;
    }
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace ApplicationAdditions
