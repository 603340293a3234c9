#pragma once
// Who the running application is: its versions, identifier and names from
// the info keys of its Info.plist (see MainBundleInfo), and its support
// folder.
//
//   applicationVersion        "CFBundleVersion"
//   applicationVersionShort   "CFBundleShortVersionString"
//   applicationIdentifier     "CFBundleIdentifier"
//   applicationName           "CFBundleExecutable"
//   appNameByBundle           "CFBundleName"
//
// Each answers a null QString when its key is absent.
//
// Threads: stateless (the file is read on every call); any thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>

namespace ApplicationIdentification {

QLXSHARED_EXPORT QString applicationVersion();
QLXSHARED_EXPORT QString applicationVersionShort();
QLXSHARED_EXPORT QString applicationIdentifier();
QLXSHARED_EXPORT QString applicationName();
QLXSHARED_EXPORT QString appNameByBundle();

// The user's data folder ($XDG_DATA_HOME, else the temporary folder) joined
// with appNameByBundle() (the program's name when the key is absent). The
// folder is not created.
QLXSHARED_EXPORT QString applicationSupportFolder();

} // namespace ApplicationIdentification
