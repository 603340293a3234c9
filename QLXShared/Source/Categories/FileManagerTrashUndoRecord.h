#pragma once
// The undo record of files moved to the trash (see FileManagerModern).
//
// Threads: immutable values; any thread.
#include "QLXSharedExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>

#include <functional>

namespace FileManagerNameForTempFile {

// The handler kept in the undo record of trashed files: whether every file
// was restored, the paths of the restored files, and the last error (null
// when none).
using TrashUndoHandler =
    std::function<void(bool allRestored, const QStringList &restoredPaths, plat::ErrorPtr lastError)>;

// Keys of the undo record.
QLXSHARED_EXPORT extern const QString kUndoItemsKey; // "items": QVariantList
QLXSHARED_EXPORT extern const QString kUndoHandlerKey; // "handler": TrashUndoHandler

// The undo record of trashed files: kUndoItemsKey holds the items, and
// kUndoHandlerKey a copy of the handler when one is given.
QLXSHARED_EXPORT QVariantMap createUndoDictionary(const QVariantList &items, const TrashUndoHandler &handler);

} // namespace FileManagerNameForTempFile

Q_DECLARE_METATYPE(FileManagerNameForTempFile::TrashUndoHandler)
