// The relaunch tool: "relaunch <executable path> <process id>". Waits for the
// application to end, then starts it again.
#include "QLXShared/Source/Relaunch/RelaunchTool.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    plat::ErrorPtr error;
    const int result = RelaunchTool::run(QCoreApplication::arguments().mid(1), RelaunchTool::kDefaultWaitTimeoutMs,
                                         &error);
    if (error)
        std::fprintf(stderr, "relaunch: %s\n", qPrintable(error->localizedDescription()));
    return result;
}
