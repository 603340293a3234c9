#include "QLXSharedModern/AppKit/FileManagerModern.h"

#include "QLXSharedModern/Classes/BookmarkablePath.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Categories/FileManagerFreeNames.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Bookmark.h"
#include "Platform/Foundation/TrashFolders.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>

#include <sys/stat.h>

#include <exception>

namespace FileManagerModern {

const QString kTrashItemOriginalFilenameKey = QStringLiteral("originalFilename");
const QString kTrashItemBookmarkKey = QStringLiteral("bookmark");
const QString kTrashItemWasMovedToTrashKey = QStringLiteral("wasMovedToTrash");
const QString kTrashItemTrashedPathKey = QStringLiteral("trashedPath");

namespace {

// The undo steps' target: the file manager these functions stand for.
const char kFileManagerUndoTarget = 0;

bool itemExists(const QString &path)
{
    struct stat info;
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString absoluteClean(const QString &path) { return QDir::cleanPath(QFileInfo(path).absoluteFilePath()); }

QStringList components(const QString &path) { return absoluteClean(path).split(QLatin1Char('/'), Qt::SkipEmptyParts); }

bool componentsBegin(const QStringList &path, const QStringList &prefix)
{
    if (prefix.size() > path.size())
        return false;
    for (qsizetype i = 0; i < prefix.size(); ++i) {
        if (path.at(i) != prefix.at(i))
            return false;
    }
    return true;
}

// The path with symbolic links resolved where it exists, else as it stands.
QString resolved(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? absoluteClean(path) : canonical;
}

bool isInside(const QString &path, const QString &folder)
{
    return componentsBegin(components(path), components(folder))
           || componentsBegin(components(resolved(path)), components(resolved(folder)));
}

bool samePath(const QString &first, const QString &second) { return components(first) == components(second); }

// Where a trashed file is now: the bookmark's answer, unless that is a
// different file that took the old name meanwhile; then where the trash put it.
QString currentLocation(const QVariantMap &item, const BookmarkablePathPtr &bookmark, const QString &original)
{
    const QString trashedPath = item.value(kTrashItemTrashedPathKey).toString();
    if (bookmark) {
        const std::optional<plat::Bookmark::Resolution> found = plat::Bookmark::resolve(bookmark->bookmarkData());
        const bool otherFileAtOldName = found && found->stale && samePath(found->path, original);
        if (!otherFileAtOldName) {
            bookmark->resolveBookmark();
            const QString path = bookmark->path();
            if (!path.isEmpty())
                return path;
        }
    }
    return itemExists(trashedPath) ? trashedPath : QString();
}

// Removes the trash's record of a file that left its "files" folder.
void forgetTrashInfo(const QString &trashedPath)
{
    const QFileInfo file(trashedPath);
    const QDir filesFolder = file.dir();
    if (filesFolder.dirName() != QStringLiteral("files"))
        return;
    const QString info = QDir::cleanPath(filesFolder.absolutePath() + QStringLiteral("/../info/") + file.fileName()
                                         + QStringLiteral(".trashinfo"));
    QFile::remove(info);
}

// Moves one trashed file back; false with *error when the move fails.
bool restoreItem(const QString &current, const QString &original, QString *restoredPath, plat::ErrorPtr *error)
{
    const QFileInfo former(original);
    const QString destination = FileManagerNameForTempFile::fileOnFilePrefixExt(
        former.absolutePath(), former.completeBaseName(), former.suffix());
    QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Undo: Moving %@ to %@", current, destination);
    QFile file(current);
    if (!file.rename(destination)) {
        const plat::ErrorPtr moveError = plat::Error::make(
            plat::kPlatformErrorDomain, qint64(file.error()),
            plat::format("Unable to move \"%@\" to \"%@\": %@", current, destination, file.errorString()));
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to move %@ to %@: %@", current, destination, moveError);
        plat::fail(error, moveError);
        return false;
    }
    forgetTrashInfo(current);
    *restoredPath = destination;
    return true;
}

bool trashFile(const QString &path, QString *pathInTrash)
{
    plat::ErrorPtr testError;
    if (isFileInTheTrash(path, &testError))
        return false;
    if (testError)
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Can't determine if %@ is in the trash, %@", path, testError);
    QString placed;
    const bool moved = QFile::moveToTrash(path, &placed);
    if (pathInTrash)
        *pathInTrash = placed;
    return moved;
}

QVariantList trashPaths(const QStringList &paths, bool *allMoved)
{
    QVariantList items;
    *allMoved = true;
    for (const QString &path : paths) {
        if (isFileInTheTrash(path, nullptr) || !itemExists(path))
            continue;
        const BookmarkablePathPtr bookmark = BookmarkablePath::bookmarkablePathFromString(path);
        QString pathInTrash;
        const bool moved = trashFile(path, &pathInTrash);
        if (bookmark && bookmark->isValid()) {
            QVariantMap item {{kTrashItemOriginalFilenameKey, path},
                              {kTrashItemBookmarkKey, QVariant::fromValue(bookmark)},
                              {kTrashItemWasMovedToTrashKey, moved}};
            if (moved)
                item.insert(kTrashItemTrashedPathKey, pathInTrash);
            items.append(item);
        }
        if (!moved)
            *allMoved = false;
    }
    return items;
}

} // namespace

bool moveFileToTrash(const QString &path, plat::UndoManager *undoManager, const UndoHandler &undoHandler)
{
    return moveFilesToTrash(QStringList {path}, undoManager, undoHandler);
}

bool moveFilesToTrash(const QStringList &paths, const TrashHandler &trashHandler)
{
    bool allMoved = true;
    const QVariantList items = trashPaths(paths, &allMoved);
    if (trashHandler)
        trashHandler(allMoved, items, nullptr);
    return allMoved;
}

bool moveFilesToTrash(const QStringList &paths, plat::UndoManager *undoManager, const UndoHandler &undoHandler)
{
    QVariantMap record = FileManagerNameForTempFile::createUndoDictionary({}, undoHandler);
    return moveFilesToTrash(paths, [&record, undoManager](bool, const QVariantList &items, plat::ErrorPtr) {
        record.insert(FileManagerNameForTempFile::kUndoItemsKey, items);
        if (!undoManager)
            return;
        undoManager->registerUndo(&kFileManagerUndoTarget, [record] { moveFromTrashAndNotify(record); });
    });
}

bool moveFileToTrash(const QString &path, plat::UndoManager *undoManager, QObject *target, const char *method)
{
    const QPointer<QObject> weakTarget = target;
    const QByteArray methodName(method ? method : "");
    return moveFileToTrash(
        path, undoManager, [weakTarget, methodName](bool, const QStringList &restoredPaths, plat::ErrorPtr) {
            if (!weakTarget || restoredPaths.isEmpty() || methodName.isEmpty())
                return;
            if (!QMetaObject::invokeMethod(weakTarget.data(), methodName.constData(),
                                           Q_ARG(QString, restoredPaths.first())))
                QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to tell %@ about the restored file %@",
                             methodName, restoredPaths.first());
        });
}

void moveFromTrashAndNotify(const QVariantMap &record)
{
    const QVariantList items = record.value(FileManagerNameForTempFile::kUndoItemsKey).toList();
    const UndoHandler handler =
        record.value(FileManagerNameForTempFile::kUndoHandlerKey).value<FileManagerNameForTempFile::TrashUndoHandler>();
    QStringList restored;
    bool allRestored = true;
    plat::ErrorPtr lastError;
    for (const QVariant &entry : items) {
        try {
            const QVariantMap item = entry.toMap();
            if (!item.value(kTrashItemWasMovedToTrashKey).toBool())
                continue;
            const QString original = item.value(kTrashItemOriginalFilenameKey).toString();
            const BookmarkablePathPtr bookmark = item.value(kTrashItemBookmarkKey).value<BookmarkablePathPtr>();
            const QString current = currentLocation(item, bookmark, original);
            if (current.isEmpty() || !itemExists(current)) {
                QLXSharedLog(
                    kQLXLogFlagInfo, kQLXLogAsync,
                    "Ignored original file %@ because it was in the trash and isn't any longer. Trash been emptied?",
                    original);
                continue;
            }
            if (samePath(current, original)) {
                // Already back where it was: nothing to move.
                restored.append(original);
                continue;
            }
            QString restoredPath;
            if (restoreItem(current, original, &restoredPath, &lastError))
                restored.append(restoredPath);
            else
                allRestored = false;
        } catch (const std::exception &exception) {
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Error moving file back from the trash: %@",
                         QString::fromUtf8(exception.what()));
        }
    }
    if (handler)
        handler(allRestored, restored, lastError);
}

bool moveFileToTrash(const QString &path) { return trashFile(path, nullptr); }

std::optional<QString> trashFolderForPath(const QString &path) { return plat::TrashFolders::trashFor(path); }

bool isFileInTheTrash(const QString &path, plat::ErrorPtr *error)
{
    if (path.isEmpty() || !itemExists(path))
        return false;
    const std::optional<QString> trash = trashFolderForPath(path);
    if (!trash) {
        ErrorDomain::setError(error, "No trash URL returned for %@, can't determine if it's in the trash", path);
        return false;
    }
    return isInside(path, *trash);
}

} // namespace FileManagerModern
