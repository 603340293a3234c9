#pragma once
// Moving files to the user's freedesktop trash so that the move can be
// undone, and telling whether a path lies in a trash.
//
// Before a file is moved its path and a bookmark of it are recorded; undoing
// resolves each bookmark to find the file inside the trash and moves it back
// into its old folder under its old name, or under the first free
// "name-2.ext", "name-3.ext" … when that name was taken meanwhile.
//
// The undo record (a QVariantMap, made by
// FileManagerNameForTempFile::createUndoDictionary) holds "items", one item
// per trashed path in order, and "handler", the undo handler, when one was
// given. An item holds "originalFilename" (the full former path), "bookmark"
// (a BookmarkablePathPtr made before the move), "wasMovedToTrash" (bool) and
// "trashedPath" (where the trash put the file, when it was moved).
//
// Trash folders follow plat::TrashFolders (the home trash for files on the
// home volume, else the volume's own trash). A path is in the
// trash when the trash folder's path components begin its own (components
// are compared, never text prefixes; symbolic links are resolved on both
// sides where they exist).
//
// Log lines are framework sites. No lock: trashing runs on the caller's
// thread; undo runs where the undo manager runs it (the main thread).
#include "QLXSharedModernExport.h"

#include "QLXShared/Source/Categories/FileManagerTrashUndoRecord.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>
#include <optional>

class QObject;

namespace plat {
class UndoManager;
}

namespace FileManagerModern {

QLXSHAREDMODERN_EXPORT extern const QString kTrashItemOriginalFilenameKey; // "originalFilename"
QLXSHAREDMODERN_EXPORT extern const QString kTrashItemBookmarkKey; // "bookmark"
QLXSHAREDMODERN_EXPORT extern const QString kTrashItemWasMovedToTrashKey; // "wasMovedToTrash"
QLXSHAREDMODERN_EXPORT extern const QString kTrashItemTrashedPathKey; // "trashedPath"

// Told once after all paths were handled: whether every file tried was
// moved, the items, and an error that is always null.
using TrashHandler = std::function<void(bool allMoved, const QVariantList &items, plat::ErrorPtr error)>;
// Told once after a restore: whether every file was restored, the restored
// files' paths, and the last move error (null when none).
using UndoHandler = FileManagerNameForTempFile::TrashUndoHandler;

// moveFilesToTrash() with the one path.
QLXSHAREDMODERN_EXPORT bool moveFileToTrash(const QString &path, plat::UndoManager *undoManager,
                                            const UndoHandler &undoHandler);
// Trashes each path not in a trash and existing; answers whether every file
// it tried to move was moved. Files whose bookmark could be made get an item,
// also when their move failed.
QLXSHAREDMODERN_EXPORT bool moveFilesToTrash(const QStringList &paths, const TrashHandler &trashHandler);
// The same, registering one undo step with the undo manager (when given)
// that restores the files; the step is not named here.
QLXSHAREDMODERN_EXPORT bool moveFilesToTrash(const QStringList &paths, plat::UndoManager *undoManager,
                                             const UndoHandler &undoHandler);
// moveFileToTrash() whose undo invokes `method` of `target` (a slot or
// invokable taking one QString) with the path of the first restored file,
// when the target still exists and a file was restored.
QLXSHAREDMODERN_EXPORT bool moveFileToTrash(const QString &path, plat::UndoManager *undoManager, QObject *target,
                                            const char *method);
// Restores the files of an undo record and tells its handler.
QLXSHAREDMODERN_EXPORT void moveFromTrashAndNotify(const QVariantMap &record);
// Moves one file to the trash; false for a path already in a trash, or when
// the move fails.
QLXSHAREDMODERN_EXPORT bool moveFileToTrash(const QString &path);
// Whether the path lies in the trash folder for it (see above). False,
// without touching *error, for an empty path or one where nothing exists;
// false with *error set when no trash folder can be found for it.
QLXSHAREDMODERN_EXPORT bool isFileInTheTrash(const QString &path, plat::ErrorPtr *error = nullptr);
// The trash folder for a path (not created); nullopt when none can be found.
QLXSHAREDMODERN_EXPORT std::optional<QString> trashFolderForPath(const QString &path);

} // namespace FileManagerModern
