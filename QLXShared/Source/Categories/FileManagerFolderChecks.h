#pragma once
// Folder checks: making folders and telling whether files can be written into one.
// One of the file-system helpers of the FileManagerNameForTempFile family
// (namespace FileManagerNameForTempFile, one header per kind of helper).
// Paths are QString file paths; functions that read attributes do not follow
// a symbolic link at the path itself.
//
// Threads: stateless; every function may be called on any thread.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

namespace FileManagerNameForTempFile {

// Creates every missing folder of the path, one component at a time. False,
// with a warning in the log, when a component is a file or cannot be made;
// folders made before that stay. A tilde is not expanded.
QLXSHARED_EXPORT bool ensureDirectoryExists(const QString &path);

// Whether files can be written into the folder (tilde expanded), creating it
// when missing. Errors: domain "Vortiq", code 1, the reason under
// plat::kLocalizedFailureReasonKey.
QLXSHARED_EXPORT bool canWriteTo(const QString &folder, plat::ErrorPtr *error = nullptr);

} // namespace FileManagerNameForTempFile
