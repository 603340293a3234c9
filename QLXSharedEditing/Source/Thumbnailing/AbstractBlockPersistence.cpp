#include "QLXSharedEditing/Source/Thumbnailing/AbstractBlockPersistence.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/AssetManagerResolver.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSaveFile>

const QString AbstractBlockPersistence::kIndexFileName = QStringLiteral("index");

namespace block_persistence_detail {

QString blockPersistenceErrorText(const plat::ErrorPtr &error)
{
    return error ? error->localizedDescription() : QString(QLatin1String(""));
}

QString blockPersistenceTrackText(const plat::MediaAssetTrackPtr &track)
{
    return track ? QStringLiteral("track %1").arg(track->trackID()) : QStringLiteral("(no track)");
}

// A block file name as the index may list it: one plain name in the folder.
bool isPlainBlockFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
           && name != QLatin1String("..") && name != AbstractBlockPersistence::kIndexFileName;
}

// Writes the data under a temporary name and renames it into place.
bool writeWholeBlockFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace block_persistence_detail

using namespace block_persistence_detail;

AbstractBlockPersistence::AbstractBlockPersistence(const TrackPtr &track, const std::shared_ptr<Asset> &asset,
                                                   const std::shared_ptr<AssetManagerResolver> &resolver,
                                                   const plat::MediaTimeRange &range)
    : m_resolver(resolver)
    , m_asset(asset)
    , m_track(track)
    , m_range(range)
{
    if (!resolver)
        plat::Exception::raise(QStringLiteral("NoResolver"), "You must specify a non-nil resolver to use this class");
    if (!track)
        plat::Exception::raise(QStringLiteral("NoTrack"), "You must specify a non-nil track to use this class");
    if (!asset)
        plat::Exception::raise(QStringLiteral("NoAsset"), "You must specify a non-nil asset to use this class");
}

AbstractBlockPersistence::~AbstractBlockPersistence() = default;

QString AbstractBlockPersistence::indexRootPathWithOptionalTrack(const TrackPtr &track, plat::ErrorPtr *error)
{
    const auto resolver = m_resolver.lock();
    const auto ownAsset = asset();
    if (!resolver || !ownAsset || (error && *error))
        return {};
    const QString folder = useWaveformFolder()
                               ? resolver->waveformPersistenceFolderForAsset(*ownAsset, track, error)
                               : resolver->videoThumbnailPersistenceFolderForAsset(*ownAsset, track, error);
    if (folder.isEmpty() || (error && *error))
        return {};
    return folder;
}

QString AbstractBlockPersistence::indexRootPath(plat::ErrorPtr *error)
{
    return indexRootPathWithOptionalTrack(track(), error);
}

QString AbstractBlockPersistence::indexFilePath(plat::ErrorPtr *error)
{
    const QString folder = indexRootPath(error);
    return folder.isEmpty() ? QString() : plat::format("%@/index", folder);
}

QString AbstractBlockPersistence::urlWithinFolder(const QString &folder, const QString &name)
{
    return folder + QLatin1Char('/') + name;
}

std::optional<QStringList> AbstractBlockPersistence::readIndex(plat::ErrorPtr *error)
{
    const QString path = indexFilePath(error);
    if (path.isEmpty())
        return std::nullopt;
    if (!QFileInfo::exists(path)) {
        QLXLogInArea(kLoggingDebug, kQLXLogFlagInfo, kQLXLogAsync,
                     "Can't read index - no index file exists at %@ for %@", path, description());
        return std::nullopt;
    }
    plat::ErrorPtr decodeError;
    const QVariant root = plat::KeyedUnarchiver::unarchiveObjectWithFile(path, {}, &decodeError);
    if (decodeError || root.metaType() != QMetaType::fromType<QVariantList>()) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagError, kQLXLogAsync,
                     "The cache index at %@ is damaged or not a list of block files (%@); rebuilding", path,
                     blockPersistenceErrorText(decodeError));
        return std::nullopt;
    }
    QStringList names;
    for (const QVariant &member : root.toList()) {
        if (member.metaType() != QMetaType::fromType<QString>()) {
            QLXLogInArea(kLoggingPersistence, kQLXLogFlagError, kQLXLogAsync,
                         "The cache index at %@ lists something that is no file name; rebuilding", path);
            return std::nullopt;
        }
        names.append(member.toString());
    }
    return names;
}

bool AbstractBlockPersistence::writeIndex(const QStringList &fileNames, plat::ErrorPtr *error)
{
    QVariantList list;
    for (const QString &name : fileNames)
        list.append(name);
    plat::ErrorPtr archiveError;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootValue(QVariant(list), &archiveError);
    if (archiveError)
        return plat::fail(error, archiveError);
    const QString path = indexFilePath(error);
    if (path.isEmpty())
        return false;
    if (!writeWholeBlockFile(path, data))
        return ErrorDomain::setError(error, "Unable to write the cache index %@", path), false;
    return true;
}

bool AbstractBlockPersistence::persistBlock(const ThumbnailImageBlockPtr &block, const QString &path,
                                            plat::ErrorPtr *error)
{
    plat::ErrorPtr archiveError;
    const QByteArray data = plat::KeyedArchiver::archivedDataWithRootObject(block, &archiveError);
    if (archiveError || !writeWholeBlockFile(path, data)) {
        ErrorDomain::setError(error, "Unable to write block %@ to path %@", block ? block->filename() : QString(),
                              path);
        return false;
    }
    return true;
}

bool AbstractBlockPersistence::isImageBlockValid(const ThumbnailImageBlockPtr &block) const { return block != nullptr; }

bool AbstractBlockPersistence::checkAndRemoveFileIfItExists(const QString &path, plat::ErrorPtr *error)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    QFile file(path);
    if (file.remove())
        return true;
    ErrorDomain::setError(error, "Cannot remove %@: %@", path, file.errorString());
    return false;
}

bool AbstractBlockPersistence::loadBlocksAndCall(plat::ErrorPtr *error, const BlockHandler &handler)
{
    if (!handler)
        plat::Exception::raise(QStringLiteral("CantIterator"), "No handler supplied - cannot iterate");
    // Rebuilds decide by what entered the slot, so there always is one.
    plat::ErrorPtr localError;
    plat::ErrorPtr *slot = error ? error : &localError;
    const std::optional<QStringList> names = readIndex(slot);
    if (!names)
        return reconstructIndex(handler, slot);
    // Reset notices reach the handler: blocks it has from the index before a
    // damaged entry are void once the rebuild starts over.
    return readBlocksFromIndex(*names, handler, slot);
}

bool AbstractBlockPersistence::readBlocksFromIndex(const QStringList &fileNames, const BlockHandler &handler,
                                                   plat::ErrorPtr *error)
{
    const QString folder = indexRootPath(error);
    if (folder.isEmpty())
        return false;
    const TrackPtr ownTrack = track();
    for (const QString &name : fileNames) {
        ThumbnailImageBlockPtr block;
        const QString path = urlWithinFolder(folder, name);
        if (isPlainBlockFileName(name) && QFileInfo(path).isFile()) {
            plat::ErrorPtr decodeError;
            const QVariant root = plat::KeyedUnarchiver::unarchiveObjectWithFile(path, blockArchiveClasses(),
                                                                                 &decodeError);
            if (!decodeError)
                block = plat::objectFromVariant<ThumbnailImageBlock>(root);
        }
        if (!block || !isImageBlockValid(block)) {
            handler(ownTrack, nullptr, true, nullptr);
            return reconstructIndex(handler, error);
        }
        if (!handler(ownTrack, block, false, nullptr))
            return true;
    }
    return true;
}

bool AbstractBlockPersistence::reconstructIndex(const BlockHandler &handler, plat::ErrorPtr *error)
{
    const auto ownAsset = asset();
    const TrackPtr ownTrack = track();
    plat::ErrorPtr deleteError;
    if (!deleteGeneratedFiles(error ? error : &deleteError)) {
        const plat::ErrorPtr shown = error && *error ? *error : deleteError;
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagError, kQLXLogAsync,
                     "Can't reconstruct index for %@/%@, Unable to delete waveform files, %@",
                     ownAsset ? ownAsset->description() : QString(), blockPersistenceTrackText(ownTrack),
                     blockPersistenceErrorText(shown));
    }
    const QString folder = indexRootPath(error);
    if (folder.isEmpty() || (error && *error))
        return false;
    QStringList names;
    // The index lists every block of the track or is not written: a reader
    // that failed, a block that could not be stored or a handler that
    // stopped early leaves no index, so the next read builds it again.
    bool complete = true;
    bool stopped = false;
    if (ownAsset && ownTrack) {
        const bool generated = generateBlocksCallingForEach(
            [&](const ThumbnailImageBlockPtr &block) {
                const QString name = block->filename();
                if (persistBlock(block, urlWithinFolder(folder, name), error))
                    names.append(name);
                else
                    complete = false;
                const bool goOn = handler(ownTrack, block, false, error ? *error : nullptr);
                stopped = stopped || !goOn;
                return goOn;
            },
            error);
        complete = complete && generated && !stopped;
    }
    if (!complete) {
        plat::ErrorPtr cleanupError;
        deleteGeneratedFiles(&cleanupError);
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync,
                     "The blocks of %@/%@ are incomplete: no index is written",
                     ownAsset ? ownAsset->description() : QString(), blockPersistenceTrackText(ownTrack));
        return stopped && !(error && *error);
    }
    return writeIndex(names, error);
}

bool AbstractBlockPersistence::deleteGeneratedFiles(plat::ErrorPtr *error)
{
    const QString folder = indexRootPath(error);
    if (folder.isEmpty())
        return false;
    const QFileInfo info(folder);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink())
        return QDir(folder).removeRecursively();
    ErrorDomain::setError(error, "Didn't remove %@ - the location is not a folder (which is what was expected)",
                          folder);
    return false;
}

QString AbstractBlockPersistence::description() const
{
    const auto ownAsset = asset();
    return plat::format("<%@: %@/%@>", QStringLiteral("BlockPersistence"),
                        ownAsset ? ownAsset->description() : QString(), blockPersistenceTrackText(track()));
}
