#pragma once
// Sizes: of items, of whole folders (with progress), and the free space of a volume.
// One of the file-system helpers of the FileManagerNameForTempFile family
// (namespace FileManagerNameForTempFile, one header per kind of helper).
// Paths are QString file paths; functions that read attributes do not follow
// a symbolic link at the path itself.
//
// Threads: stateless; every function may be called on any thread.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>

namespace FileManagerNameForTempFile {

// Told the running size of a folder measurement (the folder being listed, the
// size so far in megabytes); answering false stops the measurement.
using FolderSizeDelegate = std::function<bool(const QString &folder, float sizeInMb)>;

// Key of the folder-size state that holds the time (QDateTime) the delegate
// was last told.
QLXSHARED_EXPORT extern const QString kFolderSizeLastUpdateKey; // "_.time.lastUpdate"

// The size of one item from its attributes (a folder counts its entry only);
// 0 with *error filled when they cannot be read.
QLXSHARED_EXPORT quint64 sizeOfItemAtPath(const QString &path, plat::ErrorPtr *error = nullptr);

// The sum of sizeOfItemAtPath() over the elements that are paths (QString) or
// local-file QUrls; other elements are skipped. An element that cannot be
// measured counts 0 and leaves its error in *error.
QLXSHARED_EXPORT quint64 sizeOfItemsAtPaths(const QVariantList &items, plat::ErrorPtr *error = nullptr);
QLXSHARED_EXPORT quint64 sizeOfItemsAtPaths(const QStringList &paths, plat::ErrorPtr *error = nullptr);

// The recursive worker of the folder size: the size in megabytes of the files
// in `folder` (and below), or -1 when the delegate stopped the measurement.
// `state` holds kFolderSizeLastUpdateKey; currentSize is the size found
// before this folder.
QLXSHARED_EXPORT float sizeOfFolderInMb(const QString &folder, QVariantMap &state, const FolderSizeDelegate &delegate,
                                        float currentSize);

// The total size in megabytes (1,048,576 bytes) of every file below the
// folder; 0 when the delegate stopped the measurement.
QLXSHARED_EXPORT float sizeOfFolderInMb(const QString &folder, const FolderSizeDelegate &delegate = {});

// The bytes free for this user on the file system that holds the path; 0
// with *error filled when it cannot be read.
QLXSHARED_EXPORT quint64 freeSpaceOnVolumeWithPath(const QString &path, plat::ErrorPtr *error = nullptr);

} // namespace FileManagerNameForTempFile
