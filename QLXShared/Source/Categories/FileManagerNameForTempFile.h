#pragma once
// File-system helpers every library uses: free numbered file names,
// temporary names and folders, folder creation and the writable-folder check,
// sizes of items and folders, free space, and the undo record of trashed
// files.
//
// The "temporary directory" of these functions is a private folder of this
// user (mode 0700): "vortiq-kelvane-<uid>" under $XDG_RUNTIME_DIR, or under
// the system temp folder when there is no runtime folder, made on first use
// and checked to belong to this user; when that cannot be had, a fresh
// folder made by mkdtemp in the same place. Names handed out in it can be
// predictable because nobody else can write there.
//
// Paths are QString file paths. Functions that read attributes do not follow
// a symbolic link at the path itself.
//
// Every function may be called on any thread. The temporary-name counter is
// atomic; nothing else is shared.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <cstdint>
#include <functional>
#include <optional>

namespace FileManagerNameForTempFile {

// Told the running size of a folder measurement (the folder being listed, the
// size so far in megabytes); answering false stops the measurement.
using FolderSizeDelegate = std::function<bool(const QString &folder, float sizeInMb)>;

// The handler kept in the undo record of trashed files: whether every file
// was restored, the paths of the restored files, and the last error (null
// when none).
using TrashUndoHandler =
    std::function<void(bool allRestored, const QStringList &restoredPaths, plat::ErrorPtr lastError)>;

// Key of the folder-size state that holds the time (QDateTime) the delegate
// was last told.
QLXSHARED_EXPORT extern const QString kFolderSizeLastUpdateKey; // "_.time.lastUpdate"
// Keys of the undo record.
QLXSHARED_EXPORT extern const QString kUndoItemsKey;   // "items": QVariantList
QLXSHARED_EXPORT extern const QString kUndoHandlerKey; // "handler": TrashUndoHandler

// The private temporary directory described above; nullopt when none can be
// made.
QLXSHARED_EXPORT std::optional<QString> temporaryDirectory();

// The path with a leading "~" or "~user" replaced by that home folder.
QLXSHARED_EXPORT QString expandTilde(const QString &path);

// Whether both items exist and lie on the same file system (device number).
QLXSHARED_EXPORT bool fileAreOnSameDevice(const QString &path, const QString &otherPath);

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

// A free path folder/prefix_number (the number from a process-wide counter);
// with no folder, logs a warning and uses the temporary directory ("" when
// there is none). Nothing is created.
QLXSHARED_EXPORT QString nameForTempFile(const std::optional<QString> &folder, const QString &prefix);
// The same in the temporary directory.
QLXSHARED_EXPORT QString nameForTempFileWithPrefix(const QString &prefix);
// The same in the temporary directory with the prefix "temp".
QLXSHARED_EXPORT QString nameForTempFile();

// A path folder/<template with its trailing X characters replaced by random
// letters and digits>.<extension> at which nothing exists. The name is
// reserved by creating the file exclusively and then removed again, so the
// path does not exist when this returns; use it in the temporary directory.
// nullopt when no such name can be made in the folder.
QLXSHARED_EXPORT std::optional<QString> guaranteedUniqueURLInTemporaryFolder(const QString &folder,
                                                                             const QString &filenameWithXs,
                                                                             const QString &extension);

// The name inside the temporary directory; nullopt when there is none.
QLXSHARED_EXPORT std::optional<QString> fileInTempDir(const QString &name);

// Makes a new folder at nameForTempFileWithPrefix(prefix) and answers the
// path of a file in it named like the existing file's last path component;
// nullopt when the folder cannot be made. Nothing is copied.
QLXSHARED_EXPORT std::optional<QString> tempFileURLForExistingFile(const QString &existingFile,
                                                                   const QString &prefix);

// Creates every missing folder of the path, one component at a time. False,
// with a warning in the log, when a component is a file or cannot be made;
// folders made before that stay. A tilde is not expanded.
QLXSHARED_EXPORT bool ensureDirectoryExists(const QString &path);

// Whether files can be written into the folder (tilde expanded), creating it
// when missing. Errors: domain "Vortiq", code 1, the reason under
// plat::kLocalizedFailureReasonKey.
QLXSHARED_EXPORT bool canWriteTo(const QString &folder, plat::ErrorPtr *error = nullptr);

// A free path "<application id>_<random 0…100000>" in the temporary
// directory (the bundle's identifier, ApplicationIdentification; "no_app_id"
// when it has none); nullopt when there is no temporary directory.
QLXSHARED_EXPORT std::optional<QString> newTmpFilePath();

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
QLXSHARED_EXPORT float sizeOfFolderInMb(const QString &folder, QVariantMap &state,
                                        const FolderSizeDelegate &delegate, float currentSize);

// The total size in megabytes (1,048,576 bytes) of every file below the
// folder; 0 when the delegate stopped the measurement.
QLXSHARED_EXPORT float sizeOfFolderInMb(const QString &folder, const FolderSizeDelegate &delegate = {});

// The bytes free for this user on the file system that holds the path; 0
// with *error filled when it cannot be read.
QLXSHARED_EXPORT quint64 freeSpaceOnVolumeWithPath(const QString &path, plat::ErrorPtr *error = nullptr);

// The undo record of trashed files: kUndoItemsKey holds the items, and
// kUndoHandlerKey a copy of the handler when one is given.
QLXSHARED_EXPORT QVariantMap createUndoDictionary(const QVariantList &items, const TrashUndoHandler &handler);

} // namespace FileManagerNameForTempFile

// A random integer between a and b, both included (either order).
QLXSHARED_EXPORT std::int32_t RandomIntBetween(std::int32_t a, std::int32_t b);

Q_DECLARE_METATYPE(FileManagerNameForTempFile::TrashUndoHandler)
