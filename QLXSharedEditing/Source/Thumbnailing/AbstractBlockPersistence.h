#pragma once
// The on-disk form of one thumbnail or waveform cache: a folder per asset and
// track (named by the resolver) holding one keyed archive per block and a
// keyed archive "index" listing the block files in the order they were made.
// Loading reads the listed blocks, or rebuilds the folder through the
// subclass's generator when there is no usable index.
//
// A handler call with no block and `reset` set is a reset notice: every block
// handed over so far is void and the whole set follows again (a listed block
// that turns out missing or damaged starts a rebuild part-way through).
//
// Error slots: every path operation answers nothing once the caller's slot
// holds an error, so a rebuild that recorded any error writes no index and the
// next load rebuilds again.
//
// Threads: used by one cache operation at a time (the asset manager's
// single-width operation queues keep two operations off one folder); no locks.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Thumbnailing/ThumbnailImageBlock.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/MediaAssetTrack.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>
#include <optional>

class Asset;
class AssetManagerResolver;

class QLXSHAREDEDITING_EXPORT AbstractBlockPersistence
{
public:
    using TrackPtr = plat::MediaAssetTrackPtr;
    // (track, block or null, reset, error or null) -> go on.
    using BlockHandler = std::function<bool(const TrackPtr &track, const ThumbnailImageBlockPtr &block, bool reset,
                                            const plat::ErrorPtr &error)>;
    // (block) -> go on.
    using PerBlockCallback = std::function<bool(const ThumbnailImageBlockPtr &block)>;

    static const QString kIndexFileName; // "index"

    // A null resolver, track or asset raises "NoResolver", "NoTrack" or
    // "NoAsset", checked in that order.
    AbstractBlockPersistence(const TrackPtr &track, const std::shared_ptr<Asset> &asset,
                             const std::shared_ptr<AssetManagerResolver> &resolver, const plat::MediaTimeRange &range);
    virtual ~AbstractBlockPersistence();
    AbstractBlockPersistence(const AbstractBlockPersistence &) = delete;
    AbstractBlockPersistence &operator=(const AbstractBlockPersistence &) = delete;

    TrackPtr track() const { return m_track.lock(); }
    std::shared_ptr<Asset> asset() const { return m_asset.lock(); }
    const plat::MediaTimeRange &range() const { return m_range; }

    // Paths (null when the resolver gives no folder or *error holds an error).
    QString indexRootPathWithOptionalTrack(const TrackPtr &track, plat::ErrorPtr *error);
    QString indexRootPath(plat::ErrorPtr *error);
    QString indexFilePath(plat::ErrorPtr *error);
    static QString urlWithinFolder(const QString &folder, const QString &name);

    // The listed file names, or nothing (no file, undecodable, not a list of
    // texts: the caller rebuilds).
    std::optional<QStringList> readIndex(plat::ErrorPtr *error);
    bool writeIndex(const QStringList &fileNames, plat::ErrorPtr *error);

    virtual bool persistBlock(const ThumbnailImageBlockPtr &block, const QString &path, plat::ErrorPtr *error);
    virtual bool isImageBlockValid(const ThumbnailImageBlockPtr &block) const;
    virtual bool generateBlocksCallingForEach(const PerBlockCallback &callback, plat::ErrorPtr *error) = 0;
    virtual bool useWaveformFolder() const = 0;
    bool checkAndRemoveFileIfItExists(const QString &path, plat::ErrorPtr *error);

    // Reads the folder or rebuilds it; a null handler raises "CantIterator".
    bool loadBlocksAndCall(plat::ErrorPtr *error, const BlockHandler &handler);
    bool readBlocksFromIndex(const QStringList &fileNames, const BlockHandler &handler, plat::ErrorPtr *error);
    bool reconstructIndex(const BlockHandler &handler, plat::ErrorPtr *error);

    bool deleteGeneratedFiles(plat::ErrorPtr *error);
    bool deleteDiskCache(plat::ErrorPtr *error) { return deleteGeneratedFiles(error); }

    QString description() const;

protected:
    // The archive classes a block file of this kind may hold.
    virtual QStringList blockArchiveClasses() const = 0;

private:
    std::weak_ptr<AssetManagerResolver> m_resolver;
    std::weak_ptr<Asset> m_asset;
    std::weak_ptr<const plat::MediaAssetTrack> m_track;
    plat::MediaTimeRange m_range;
};
