#pragma once
// Paths and items: tilde expansion and whether two items share a file system.
// One of the file-system helpers of the FileManagerNameForTempFile family
// (namespace FileManagerNameForTempFile, one header per kind of helper).
// Paths are QString file paths; functions that read attributes do not follow
// a symbolic link at the path itself.
//
// Threads: stateless; every function may be called on any thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>

namespace FileManagerNameForTempFile {

// The path with a leading "~" or "~user" replaced by that home folder.
QLXSHARED_EXPORT QString expandTilde(const QString &path);

// Whether both items exist and lie on the same file system (device number).
QLXSHARED_EXPORT bool fileAreOnSameDevice(const QString &path, const QString &otherPath);

} // namespace FileManagerNameForTempFile
