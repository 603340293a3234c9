#pragma once
// Relaunching the running application: starts the relaunch tool (see
// RelaunchTool), which waits for this process to end and then starts its
// executable again, and asks the application to quit.
//
// The tool is the program "relaunch.app/Contents/MacOS/relaunch" in the
// application's resource folder (StringResourceExpansion::resourceFolderPath()).
//
// Threads: stateless; call on the main thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

class QObject;

namespace ApplicationAdditions {

QLXSHARED_EXPORT extern const QString kRelaunchToolPath; // "/relaunch.app/Contents/MacOS/relaunch"

// The relaunch tool's program.
QLXSHARED_EXPORT QString relaunchToolPath();

// The tool's arguments: the executable's path and the process identifier ("%d").
QLXSHARED_EXPORT QStringList relaunchArguments();

// When the tool is an executable file: writes "Args to relaunch: %@" with the
// arguments to the console log, starts the tool, and asks the application to
// quit (after the caller returns to the event loop). A missing tool, or one
// that cannot be started, leaves the application running. sender is the
// object that asked (a menu action), for the record.
QLXSHARED_EXPORT void relaunch(QObject *sender);

} // namespace ApplicationAdditions
