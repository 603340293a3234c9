#include "QLXSharedModern/UI/ApplicationModernRelaunch.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMetaObject>
#include <QtCore/QProcess>
#include <QtCore/QUrl>

namespace ApplicationModernRelaunch {

void relaunchMainAppWithoutHelperApp()
{
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    relaunchExecutable(QCoreApplication::applicationFilePath(), arguments);
}

bool relaunchExecutable(const QString &executablePath, const QStringList &arguments)
{
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Launching: %@", QUrl::fromLocalFile(executablePath));
    QProcess process;
    process.setProgram(executablePath);
    process.setArguments(arguments);
    if (!process.startDetached()) {
        const plat::ErrorPtr error = plat::Error::make(
            plat::kPlatformErrorDomain, qint64(process.error()),
            plat::format("The program \"%@\" could not be started: %@", executablePath, process.errorString()));
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Couldn't relaunch: %@", error);
        return false;
    }
    if (QCoreApplication *application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
    return true;
}

} // namespace ApplicationModernRelaunch
