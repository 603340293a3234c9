#pragma once
// Starting a new instance of the application and quitting this one.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace ApplicationModernRelaunch {

// Logs "Launching: <executable URL>", starts the running program's
// executable again as a new, independent process with this one's
// arguments, and quits this application once it started. When it cannot be
// started, "Couldn't relaunch: <error>" is logged and the application keeps
// running.
QLXSHAREDMODERN_EXPORT void relaunchMainAppWithoutHelperApp();
// The same for a given executable and arguments; whether it was started
// (and the application told to quit).
QLXSHAREDMODERN_EXPORT bool relaunchExecutable(const QString &executablePath, const QStringList &arguments);

} // namespace ApplicationModernRelaunch
