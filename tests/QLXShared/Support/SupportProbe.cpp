// Acts as the application for the support and relaunch tests:
//   SupportProbe kickoff-window   support request with a window
//   SupportProbe kickoff          support request without a window
//   SupportProbe identity         prints the application's identity, version,
//                                 temporary name and where it finds its resources
//   SupportProbe relaunch         writes its process id to VK_RELAUNCH_PID_FILE and relaunches
//   SupportProbe                  (as relaunched) writes "relaunched <pid> <earlier still running>"
//                                 to VK_RELAUNCH_MARKER
#include "QLXShared/Source/Categories/FileManagerTemporaryNames.h"
#include "QLXShared/Source/Categories/StringResourceExpansion.h"
#include "QLXShared/Source/Relaunch/ApplicationAdditions.h"
#include "QLXShared/Source/Support/ApplicationIdentification.h"
#include "QLXShared/Source/Support/Support.h"
#include "QLXShared/Source/Utils/Version.h"

#include "Platform/Power/ProcessTable.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>

namespace {

constexpr int kQuitTimeoutMs = 5000;

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int kickOff(bool withWindow)
{
    QWidget window;
    window.resize(320, 200);
    window.setStyleSheet(QStringLiteral("background: #336699"));
    if (withWindow) {
        window.show();
        QApplication::processEvents();
    }
    print(Support::kickOffSupportTicket(withWindow ? &window : nullptr) ? QStringLiteral("result=YES")
                                                                        : QStringLiteral("result=NO"));
    return 0;
}

int identity()
{
    print(QStringLiteral("version=") + ApplicationIdentification::applicationVersion());
    print(QStringLiteral("short=") + ApplicationIdentification::applicationVersionShort());
    print(QStringLiteral("identifier=") + ApplicationIdentification::applicationIdentifier());
    print(QStringLiteral("name=") + ApplicationIdentification::applicationName());
    print(QStringLiteral("bundleName=") + ApplicationIdentification::appNameByBundle());
    print(QStringLiteral("support=") + ApplicationIdentification::applicationSupportFolder());
    const std::shared_ptr<Version> version = Version::applicationVersion();
    print(QStringLiteral("appVersion=") + (version ? version->longDescription() : QStringLiteral("none")));
    print(QStringLiteral("tmpName=")
          + QFileInfo(FileManagerNameForTempFile::newTmpFilePath().value_or(QString())).fileName());
    print(QStringLiteral("resources=") + StringResourceExpansion::resourceFolderPath());
    print(QStringLiteral("relaunchTool=") + ApplicationAdditions::relaunchToolPath());
    print(QStringLiteral("supportProgram=") + Support::vellimorBundlePath());
    return 0;
}

bool writeFile(const QByteArray &variable, const QByteArray &content)
{
    QFile file(QString::fromLocal8Bit(qgetenv(variable.constData())));
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

int relaunch()
{
    if (!writeFile("VK_RELAUNCH_PID_FILE", QByteArray::number(plat::ProcessTable::currentProcessID())))
        return 2;
    QTimer::singleShot(0, [] { ApplicationAdditions::relaunch(nullptr); });
    QTimer::singleShot(kQuitTimeoutMs, [] { QCoreApplication::exit(3); });
    const int result = QCoreApplication::exec();
    print(QStringLiteral("quit=%1").arg(result));
    return result;
}

int relaunched()
{
    QFile pidFile(QString::fromLocal8Bit(qgetenv("VK_RELAUNCH_PID_FILE")));
    if (!pidFile.open(QIODevice::ReadOnly))
        return 2;
    const qint64 earlier = pidFile.readAll().trimmed().toLongLong();
    const bool earlierRunning = plat::ProcessTable::isRunning(earlier);
    return writeFile("VK_RELAUNCH_MARKER", QByteArray("relaunched ")
                                               + QByteArray::number(plat::ProcessTable::currentProcessID()) + ' '
                                               + (earlierRunning ? "still-running" : "ended"))
               ? 0
               : 2;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const QString mode = arguments.value(1);
    if (mode == QStringLiteral("kickoff-window"))
        return kickOff(true);
    if (mode == QStringLiteral("kickoff"))
        return kickOff(false);
    if (mode == QStringLiteral("identity"))
        return identity();
    if (mode == QStringLiteral("relaunch"))
        return relaunch();
    return relaunched();
}
