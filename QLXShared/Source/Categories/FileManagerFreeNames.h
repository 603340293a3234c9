#pragma once
// Free numbered names in folders: "name.ext", "name-2.ext", … and
// "prefix" + n + "suffix" across several folders. Nothing is created.
// One of the file-system helpers of the FileManagerNameForTempFile family
// (namespace FileManagerNameForTempFile, one header per kind of helper).
// Paths are QString file paths; functions that read attributes do not follow
// a symbolic link at the path itself.
//
// Threads: stateless; every function may be called on any thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <optional>

namespace FileManagerNameForTempFile {

// The first path at which nothing exists among folder/prefix.ext,
// folder/prefix-2.ext, folder/prefix-3.ext, … (no ".ext" for an empty
// extension). A leading tilde of the folder is expanded. Nothing is created.
QLXSHARED_EXPORT QString fileOnFilePrefixExt(const QString &folder, const QString &prefix, const QString &ext);

// For n = start, start+1, …: the name is prefix+suffix when n <= 1, else
// prefix+n+suffix; the first n whose name exists in none of the folders gives
// the path in the last folder. nullopt for an empty folder list.
QLXSHARED_EXPORT std::optional<QString> fileWithin(const QStringList &folders, const QString &prefix,
                                                   const QString &suffix, std::int32_t start = 1);

// fileWithin() for one folder.
QLXSHARED_EXPORT QString fileOnFilePrefixSuffix(const QString &folder, const QString &prefix, const QString &suffix,
                                                std::int32_t start = 1);

} // namespace FileManagerNameForTempFile
