// The relaunch tool's program: "<tool> <executable path> <process id>".
#include "QLXShared/Source/Relaunch/RelaunchTool.h"

#include <QtCore/QCoreApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    plat::ErrorPtr error;
    const int result = RelaunchTool::run(QCoreApplication::arguments().mid(1), 30000, &error);
    if (error)
        std::fprintf(stderr, "relaunch: %s\n", qPrintable(error->localizedDescription()));
    return result;
}
