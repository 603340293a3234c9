// Files of the project: copying media in, unloading with the trash and undo,
// and new pictures.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/AssetManagerResolver.h"

#include "QLXShared/Source/Categories/FileManagerCopyWithProgress.h"
#include "QLXShared/Source/Categories/FileManagerFreeNames.h"
#include "QLXShared/Source/Categories/FileManagerSizes.h"
#include "QLXShared/Source/Categories/FileManagerTrashUndoRecord.h"
#include "QLXShared/Source/Categories/StringAdditions.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/Utils.h"
#include "QLXSharedModern/AppKit/FileManagerModern.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/Bookmark.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/UndoManager.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QUrl>

namespace asset_manager_copying_detail {

plat::ErrorPtr managerError(const QString &message)
{
    return ErrorQLXAdditions::errorWithDomain(AssetManager::kClassName, "%@", message);
}

QString fileName(const QString &path) { return QFileInfo(path).fileName(); }

// Whether `path` lies inside `folder`, by whole path components.
bool pathLiesInside(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QStringList inner = QDir::cleanPath(QFileInfo(path).absoluteFilePath()).split(QLatin1Char('/'));
    const QStringList outer = QDir::cleanPath(QFileInfo(folder).absoluteFilePath()).split(QLatin1Char('/'));
    if (inner.size() <= outer.size())
        return false;
    for (qsizetype i = 0; i < outer.size(); ++i) {
        if (inner[i] != outer[i])
            return false;
    }
    return true;
}

// The first free "base", "base2", "base3"... for which every extension is
// free in the folder (a movie and its side file get the same name).
QString firstFreeBaseName(const QString &folder, const QString &base, const QStringList &extensions)
{
    const QDir dir(folder);
    for (int n = 1;; ++n) {
        const QString candidate = n <= 1 ? base : base + QString::number(n);
        const bool free = std::none_of(extensions.begin(), extensions.end(), [&](const QString &extension) {
            const QString name = extension.isEmpty() ? candidate : candidate + QLatin1Char('.') + extension;
            return QFileInfo::exists(dir.filePath(name));
        });
        if (free)
            return candidate;
    }
}

} // namespace asset_manager_copying_detail

using namespace asset_manager_copying_detail;

bool AssetManager::urlRepresentsMetadata(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).suffix() == ScreencastAsset::kMetadataExtension;
}

QStringList AssetManager::filterOutMetadataURLS(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths) {
        if (!path.isEmpty() && !urlRepresentsMetadata(path))
            result.append(path);
    }
    return result;
}

QStringList AssetManager::addMetadataFilesToURLs(const QStringList &paths)
{
    QStringList result;
    for (const QString &path : paths) {
        if (ScreencastAsset::metadataExistsForAssetURL(path))
            result.append(ScreencastAsset::metadataURLForAssetURL(path));
        result.append(path);
    }
    return result;
}

void AssetManager::canURLBeLoadedByZephro(const QStringList &paths, const CheckHandler &handler)
{
    plat::DispatchQueue::global(plat::DispatchQueue::Priority::Default)->async([paths, handler] {
        const std::shared_ptr<AssetManager> scratch = AssetManager::assetManager();
        QMap<QString, plat::ErrorPtr> missing;
        QMap<QString, plat::ErrorPtr> unreadable;
        for (const QString &path : paths) {
            if (!QFileInfo::exists(path)) {
                missing.insert(path, managerError(plat::format("File %@ is missing", fileName(path))));
                continue;
            }
            if (!Asset::doesURLRepresentAVFPlayableMedia(path) && !Asset::doesURLRepresentStillImage(path)
                && !Asset::doesURLRepresentAudioOnly(path)) {
                unreadable.insert(
                    path, managerError(plat::format("File %@ isn't readable by Vortiq Kelvane", fileName(path))));
                continue;
            }
            plat::ErrorPtr loadError;
            if (!scratch->loadAndWaitForAsset(path, &loadError))
                unreadable.insert(path, loadError ? loadError
                                                  : managerError(plat::format(
                                                      "File %@ isn't readable by Vortiq Kelvane", fileName(path))));
        }
        if (handler)
            handler(missing.isEmpty() && unreadable.isEmpty(), missing, unreadable, nullptr);
    });
}

void AssetManager::copyAssetsIntoProject(const QStringList &paths, const std::shared_ptr<AssetCopyFeedback> &feedback,
                                         const CopyHandler &handler)
{
    const std::weak_ptr<AssetManager> weakSelf = weak_from_this();
    plat::DispatchQueue::global(plat::DispatchQueue::Priority::Background)->async([weakSelf, paths, feedback, handler] {
        canURLBeLoadedByZephro(paths, [weakSelf, paths, feedback, handler](
                                          bool allReadable, const QMap<QString, plat::ErrorPtr> &missing,
                                          const QMap<QString, plat::ErrorPtr> &unreadable, const plat::ErrorPtr &) {
            const std::shared_ptr<AssetManager> self = weakSelf.lock();
            if (!self)
                return;
            if (allReadable) {
                self->performAssetCopy(paths, feedback, handler);
                return;
            }
            const auto names = [](const QMap<QString, plat::ErrorPtr> &files) {
                QStringList list;
                for (const QString &path : files.keys())
                    list.append(fileName(path));
                return list.join(QStringLiteral(", "));
            };
            QString message;
            if (!missing.isEmpty())
                StringAdditions::appendWithComma(
                    message, plat::format("The following items could not be found: %@\r\n", names(missing)));
            if (!unreadable.isEmpty())
                StringAdditions::appendWithComma(
                    message, plat::format("The following items could not be read by Vortiq Kelvane: %@\r\n\r\n"
                                          "Vortiq Kelvane requires media that it can read without conversion "
                                          "(movies, sound files and pictures)",
                                          names(unreadable)));
            if (handler)
                handler(nullptr, false, managerError(message));
        });
    });
}

QMap<QString, QString> AssetManager::findIdenticalObjects(const QStringList &paths, QStringList *urlsWeDontHave)
{
    if (!urlsWeDontHave)
        plat::Exception::raise(QStringLiteral("BadCall"), "Must provide a dontHave array");
    QStringList unique;
    QSet<QString> seen;
    for (const QString &path : paths) {
        if (!seen.contains(path)) {
            seen.insert(path);
            unique.append(path);
        }
    }
    QMap<QString, QString> identical;
    const std::vector<AssetPtr> assets = assetsAsArray();
    for (const QString &path : addMetadataFilesToURLs(unique)) {
        bool found = false;
        for (const AssetPtr &asset : assets) {
            if (asset->isIdenticalToAssetAt(path)) {
                identical.insert(path, asset->URL());
                found = true;
                break;
            }
        }
        if (!found)
            urlsWeDontHave->append(path);
    }
    // A side file goes along with its movie only when the movie is copied.
    QStringList kept;
    for (const QString &path : *urlsWeDontHave) {
        if (urlRepresentsMetadata(path)) {
            const bool movieCopied = std::any_of(urlsWeDontHave->begin(), urlsWeDontHave->end(), [&](const QString &p) {
                return !urlRepresentsMetadata(p) && ScreencastAsset::metadataURLForAssetURL(p) == path;
            });
            if (!movieCopied)
                continue;
        }
        kept.append(path);
    }
    *urlsWeDontHave = kept;
    return identical;
}

bool AssetManager::verifyThatWeCanCopyAssetsIntoBaseFolder(const QStringList &paths, const CopyHandler &handler)
{
    quint64 required = 0;
    for (const QString &path : paths) {
        plat::ErrorPtr sizeError;
        const quint64 size = FileManagerNameForTempFile::sizeOfItemAtPath(path, &sizeError);
        if (sizeError) {
            plat::ErrorPtr error;
            ErrorDomain::setErrorCausedBy(&error, sizeError, "Cannot get the size of the media %@", path);
            if (handler)
                handler(nullptr, false, error);
            return false;
        }
        required += size;
    }
    FreeSpaceQuery query;
    {
        std::lock_guard lock(m_propertyMutex);
        query = m_freeSpaceQuery;
    }
    const QString base = baseProjectFolder();
    plat::ErrorPtr spaceError;
    const quint64 free = query(base, &spaceError);
    QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "Free space (in bytes) on volume: %ld",
                 static_cast<long>(free));
    QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "Bytes requires to copy assets to project: %ld",
                 static_cast<long>(required));
    if (spaceError) {
        plat::ErrorPtr error;
        ErrorDomain::setErrorCausedBy(&error, spaceError, "Cannot get the free space for the project at %@", base);
        if (handler)
            handler(nullptr, false, error);
        return false;
    }
    if (required > free) {
        plat::ErrorPtr error;
        ErrorDomain::setError(&error,
                              "There is insufficient space to copy the media. Requires %.2fMb, but you have only %.2f "
                              "remaining",
                              static_cast<double>(required / 1000000), static_cast<double>(free / 1000000));
        if (handler)
            handler(nullptr, false, error);
        return false;
    }
    return true;
}

void AssetManager::performAssetCopy(const QStringList &paths, const std::shared_ptr<AssetCopyFeedback> &feedback,
                                    const CopyHandler &handler)
{
    QStringList toCopy;
    const QMap<QString, QString> identical = findIdenticalObjects(paths, &toCopy);
    if (!verifyThatWeCanCopyAssetsIntoBaseFolder(toCopy, handler))
        return;

    auto progress = std::make_shared<AssetCopyFeedback::Progress>();
    progress->kind = QCoreApplication::translate("AssetManager", "Copying Assets...");
    progress->totalUnitCount.store(toCopy.size());
    plat::ErrorPtr sizeError;
    const quint64 totalBytes = FileManagerNameForTempFile::sizeOfItemsAtPaths(toCopy, &sizeError);
    if (feedback)
        feedback->assetManagerCopyingBegin(progress, 0, totalBytes);

    auto result = std::make_shared<QMap<QString, QString>>(identical);
    const std::shared_ptr<AssetManagerResolver> currentResolver = resolver();
    const QString folder = currentResolver ? currentResolver->absolutePathToAssetsFolder() : QString();
    QStringList failedCopies;
    QMap<QString, plat::ErrorPtr> copyErrors;
    // Every file this copy made: a copy that fails as a whole leaves none.
    QStringList copiedSoFar;
    // Side files take the name chosen for their movie.
    QMap<QString, QString> chosenBaseNames;
    for (const QString &source : toCopy) {
        const QFileInfo info(source);
        QString baseName;
        if (urlRepresentsMetadata(source)) {
            const auto movie = std::find_if(toCopy.begin(), toCopy.end(), [&](const QString &p) {
                return !urlRepresentsMetadata(p) && ScreencastAsset::metadataURLForAssetURL(p) == source;
            });
            if (movie != toCopy.end()) {
                const QFileInfo movieInfo(*movie);
                baseName = firstFreeBaseName(folder, movieInfo.completeBaseName(),
                                             {movieInfo.suffix(), ScreencastAsset::kMetadataExtension});
                chosenBaseNames.insert(*movie, baseName);
            }
        }
        if (baseName.isEmpty())
            baseName = chosenBaseNames.value(source);
        if (baseName.isEmpty())
            baseName = firstFreeBaseName(folder, info.completeBaseName(), {info.suffix()});
        const QString destination = QDir(folder).filePath(
            info.suffix().isEmpty() ? baseName : baseName + QLatin1Char('.') + info.suffix());
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "Copying %@ -> %@", source, destination);
        if (feedback)
            feedback->assetManagerCopyingProgress(source, 0.0f);
        plat::ErrorPtr copyError;
        const bool destinationExisted = QFileInfo::exists(destination);
        const bool copied = FileManagerCopyWithProgress::copyItemAtPath(
            source, destination,
            [&](const QString &, quint64 total, quint64 done) {
                if (feedback && total > 0)
                    feedback->assetManagerCopyingProgress(source, static_cast<float>(double(done) / double(total)));
                return false;
            },
            &copyError);
        progress->completedUnitCount.fetch_add(1);
        if (!copied) {
            plat::ErrorPtr error;
            ErrorDomain::setErrorCausedBy(&error, copyError, "Unable to copy %@ into the project", fileName(source));
            progress->cancelled.store(true);
            if (!destinationExisted && QFileInfo::exists(destination))
                QFile::remove(destination); // what the failed copy wrote
            unloadAssetURLs(copiedSoFar, true);
            if (handler)
                handler(nullptr, false, error);
            return;
        }
        copiedSoFar.append(destination);
        if (feedback)
            feedback->assetManagerCopyingProgress(source, 1.0f);
        if (urlRepresentsMetadata(source))
            continue;
        plat::ErrorPtr loadError;
        if (!loadAndWaitForAsset(destination, &loadError)) {
            failedCopies.append(destination);
            copyErrors.insert(destination, loadError);
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error copying file: %@",
                   loadError ? loadError->localizedDescription() : QString());
        } else {
            result->insert(source, destination);
        }
    }
    if (!failedCopies.isEmpty()) {
        QStringList loaded;
        for (const QString &path : std::as_const(copiedSoFar)) {
            if (!failedCopies.contains(path))
                loaded.append(path);
        }
        unloadAssetURLs(loaded, true);
        tidyUpAfterBadCopy(failedCopies, copyErrors, handler);
        progress->cancelled.store(true);
        return;
    }
    if (handler)
        handler(result, true, nullptr);
}

void AssetManager::tidyUpAfterBadCopy(const QStringList &failedCopies, const QMap<QString, plat::ErrorPtr> &copyErrors,
                                      const CopyHandler &handler)
{
    unloadAssetURLs(failedCopies, true);
    // The side files copied with the failed movies go too.
    for (const QString &path : failedCopies) {
        const QString side = ScreencastAsset::metadataURLForAssetURL(path);
        if (QFileInfo::exists(side))
            QFile::remove(side);
    }
    QStringList names;
    for (const QString &path : failedCopies) {
        const plat::ErrorPtr error = copyErrors.value(path);
        QString description = error ? QUrl::fromPercentEncoding(error->localizedDescription().toUtf8()) : QString();
        description.replace(QStringLiteral("%%"), QStringLiteral(" "));
        names.append(plat::format("%@ (%@)", fileName(path), description));
    }
    plat::ErrorPtr error;
    ErrorDomain::setError(&error, "Unable to load the copied asset(s) %@", names.join(QStringLiteral(", ")));
    if (handler)
        handler(nullptr, false, error);
}

void AssetManager::unloadAssets(const std::vector<AssetPtr> &assets, bool moveFilesToTrash,
                                plat::UndoManager *undoManager)
{
    if (undoManager)
        undoManager->beginUndoGrouping();
    QStringList urls;
    QVariantList trashedItems;
    std::vector<AssetPtr> unloaded;
    for (const AssetPtr &asset : std::vector<AssetPtr>(assets)) {
        if (!asset)
            continue;
        const QString url = asset->URL();
        if (moveFilesToTrash) {
            plat::ErrorPtr bookmarkError;
            if (plat::Bookmark::create(url, 0, &bookmarkError).isEmpty()) {
                QLXLogInArea(kLoggingPersistence, kQLXLogFlagError, kQLXLogAsync,
                             "Can't create bookmark for the asset - thus can't move it to the trash");
                presentError(bookmarkError);
                continue;
            }
            QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync,
                         "Removing asset %@ from project (putting into trash)", asset->description());
            bool moved = false;
            asset->moveToTrashWithHandler([&](bool allMoved, const QVariantList &items, plat::ErrorPtr) {
                moved = allMoved;
                if (allMoved)
                    trashedItems.append(items);
            });
            if (!moved) {
                // The file stays in the project, and so does its asset.
                plat::ErrorPtr error;
                ErrorDomain::setError(&error, "Error moving item %@ to trash", url);
                QLXLogInArea(kLoggingPersistence, kQLXLogFlagError, kQLXLogAsync, "Error moving item %@ to trash: %@",
                             asset->description(), error->localizedDescription());
                presentError(error);
                continue;
            }
        }
        urls.append(url);
        unloaded.push_back(asset);
        unloadAssetAndExpireFromCache(url);
    }
    if (undoManager) {
        const std::weak_ptr<AssetManager> weakSelf = weak_from_this();
        if (moveFilesToTrash) {
            undoManager->registerUndo(this, [weakSelf, trashedItems, undoManager] {
                if (const auto self = weakSelf.lock())
                    self->undoTrashAndUnloadOfAssets(trashedItems, undoManager);
            });
        } else {
            undoManager->registerUndo(this, [weakSelf, urls, undoManager] {
                if (const auto self = weakSelf.lock())
                    self->undoUnloadOfAssets(urls, undoManager);
            });
            undoManager->setActionName(QCoreApplication::translate("AssetManager", "Move to Trash"));
        }
        undoManager->endUndoGrouping();
    }
    fireChangesToAssetsProperties();
}

void AssetManager::undoUnloadOfAssets(const QStringList &paths, plat::UndoManager *undoManager)
{
    std::vector<AssetPtr> reloaded;
    for (const QString &path : filterOutMetadataURLS(paths)) {
        plat::ErrorPtr error;
        if (AssetPtr asset = loadAndWaitForAsset(path, &error))
            reloaded.push_back(std::move(asset));
        else
            presentError(error);
    }
    const std::weak_ptr<AssetManager> weakSelf = weak_from_this();
    if (undoManager)
        undoManager->registerUndo(this, [weakSelf, reloaded, undoManager] {
            if (const auto self = weakSelf.lock())
                self->unloadAssets(reloaded, false, undoManager);
        });
}

void AssetManager::undoTrashAndUnloadOfAssets(const QVariantList &trashRecords, plat::UndoManager *undoManager)
{
    const std::weak_ptr<AssetManager> weakSelf = weak_from_this();
    const QVariantMap record = FileManagerNameForTempFile::createUndoDictionary(
        trashRecords, [weakSelf, undoManager](bool allRestored, const QStringList &restored, plat::ErrorPtr lastError) {
            const std::shared_ptr<AssetManager> self = weakSelf.lock();
            if (!self)
                return;
            if (!allRestored) {
                self->presentError(lastError);
                if (restored.isEmpty())
                    return;
            }
            const QString base = self->baseProjectFolder();
            std::vector<AssetPtr> reloaded;
            for (const QString &path : filterOutMetadataURLS(restored)) {
                // Only files of the project's own folder come back into it.
                if (!QFileInfo::exists(path) || !pathLiesInside(path, base))
                    continue;
                plat::ErrorPtr error;
                if (AssetPtr asset = self->loadAndWaitForAsset(path, &error)) {
                    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Loaded %@ back into manager", path);
                    reloaded.push_back(std::move(asset));
                } else {
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Couldn't reload asset %@ into the AM, %@", path,
                           error ? error->localizedDescription() : QString());
                }
            }
            if (!reloaded.empty() && undoManager)
                undoManager->registerUndo(self.get(), [weakSelf, reloaded, undoManager] {
                    if (const auto strong = weakSelf.lock())
                        strong->unloadAssets(reloaded, true, undoManager);
                });
        });
    FileManagerModern::moveFromTrashAndNotify(record);
}

void AssetManager::unloadAssetURLs(const QStringList &paths, bool deleteEachAsRemoved)
{
    for (const QString &path : QStringList(paths)) {
        const AssetPtr asset = lookupAssetForURL(path);
        if (asset)
            unloadAssetAndExpireFromCache(asset->URL());
        if (deleteEachAsRemoved) {
            if (asset) {
                QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "Removing asset %@ from project",
                             asset->description());
                plat::ErrorPtr error;
                if (!asset->removeFromDisk(&error))
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Error while tidying up and removing %@, %@",
                           asset->description(), error ? error->localizedDescription() : QString());
            }
            if (QFileInfo::exists(path))
                QFile::remove(path);
        }
    }
    fireChangesToAssetsProperties();
}

AssetPtr AssetManager::createNewAssetFromImage(const QImage &image, const QString &assetNameOnDisk,
                                               plat::ErrorPtr *error)
{
    const std::shared_ptr<AssetManagerResolver> currentResolver = resolver();
    if (!currentResolver) {
        ErrorDomain::setError(error, "Cannot create a new image in the project, this AssetManager has no resolver");
        return nullptr;
    }
    if (image.isNull()) {
        ErrorDomain::setError(error, "Cannot write a nil image");
        return nullptr;
    }
    const QString name = assetNameOnDisk.isEmpty() ? QStringLiteral("Pic") : assetNameOnDisk;
    const QString folder = currentResolver->absolutePathToAssetsFolder();
    const QString pictureName = QFileInfo(FileManagerNameForTempFile::fileOnFilePrefixSuffix(folder, name,
                                                                                             QStringLiteral(".png"), 1))
                                    .fileName();
    const QString path = resolveURL(pictureName);
    if (path.isEmpty()) {
        ErrorDomain::setError(error, "Was not able to the base name:%@ to a project location", pictureName);
        return nullptr;
    }
    try {
        Utils::writeCGImage(image, QUrl::fromLocalFile(path));
    } catch (const plat::Exception &exception) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagError, kQLXLogAsync, "Cannot write the picture %@: %@", path,
                     exception.reason());
    }
    return loadNewAssetWithURL(path, error);
}
