#pragma once
// The thumbnails of one video track of an asset, for a timeline track of a
// given height: an operation that, run once, fills the cache's list of blocks
// from the cache folder or by making one picture per second, telling its
// delegate about each block and about the end. The timeline asks it for the
// times at which thumbnails belong in a range and for the block to draw at a
// time.
//
// Threads: the block list is owned by the cache's serial queue
// "com.qlx.v3.thumbnail.cache" (appends asynchronously, queries and the
// emptying synchronously; nothing waits on another queue while on it).
// actualThumbnailSize is guarded by m_sizeMutex (a leaf lock); count(), the
// cancel flag and the delegate may be read from any thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailBlockPersistence.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailImageBlock.h"

#include "Platform/Media/MediaAssetTrack.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QSizeF>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class Asset;
class AssetManagerResolver;
class Serializer;
class VideoThumbnailCacheDelegate;

class QLXSHAREDEDITING_EXPORT VideoThumbnailCache
{
public:
    static const QString kSerializerLabel; // "com.qlx.v3.thumbnail.cache"
    // The span of timeline time one thumbnail of the given size covers at the
    // timeline's zoom, for the visualised range (the timeline's mapper).
    using ThumbnailDurationMapper =
        std::function<plat::MediaTime(const QSizeF &thumbnailSize, const plat::MediaTimeRange &visualizationRange)>;

    static std::shared_ptr<VideoThumbnailCache> cacheWithResolver(const std::shared_ptr<AssetManagerResolver> &resolver,
                                                                  const std::shared_ptr<Asset> &asset,
                                                                  const plat::MediaAssetTrackPtr &track,
                                                                  int visualTrackHeight);
    VideoThumbnailCache(const std::shared_ptr<AssetManagerResolver> &resolver, const std::shared_ptr<Asset> &asset,
                        const plat::MediaAssetTrackPtr &track, int visualTrackHeight);
    ~VideoThumbnailCache();
    VideoThumbnailCache(const VideoThumbnailCache &) = delete;
    VideoThumbnailCache &operator=(const VideoThumbnailCache &) = delete;

    void main();
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

    int visualTrackHeight() const { return m_visualTrackHeight; }
    std::shared_ptr<VideoThumbnailCacheDelegate> thumbnailDelegate() const;
    void setThumbnailDelegate(const std::weak_ptr<VideoThumbnailCacheDelegate> &delegate);
    plat::MediaAssetTrackPtr track() const { return m_track.lock(); }
    VideoThumbnailBlockPersistence &persistence() { return *m_persistence; }
    QSizeF actualThumbnailSize() const;

    // Empties the list, forgets the thumbnail size and deletes the folder.
    void clear();
    int count() const { return m_count.load(); }
    QString uniqueKey();
    QSizeF thumbnailSize();
    // Slot times of width d = mapper(actual size, visualization range) from
    // the slot at or before the source range's start; empty before the first
    // block; nothing (logged) without a usable d.
    std::optional<std::vector<plat::MediaTime>> frameTimesForSourceRange(const plat::MediaTimeRange &sourceRange,
                                                                         const plat::MediaTimeRange &visualizationRange,
                                                                         int actualTrackHeight,
                                                                         const ThumbnailDurationMapper &mapper) const;
    VideoThumbnailImageBlockPtr blockForTime(const plat::MediaTime &time,
                                             const plat::MediaTime &visibleFrameDuration) const;
    std::vector<VideoThumbnailImageBlockPtr> copyOfBlocks() const;
    QString description();

private:
    void computeActualSize(const VideoThumbnailImageBlockPtr &block);

    const int m_visualTrackHeight;
    std::atomic<bool> m_cancelled {false};
    std::atomic<int> m_count {0};
    mutable std::mutex m_delegateMutex; // leaf: guards m_delegate only
    std::weak_ptr<VideoThumbnailCacheDelegate> m_delegate;
    std::weak_ptr<const plat::MediaAssetTrack> m_track;
    std::shared_ptr<VideoThumbnailBlockPersistence> m_persistence;
    std::shared_ptr<Serializer> m_arraySerializer;
    std::vector<VideoThumbnailImageBlockPtr> m_blocks; // on m_arraySerializer
    mutable std::mutex m_sizeMutex; // leaf: guards m_actualThumbnailSize
    QSizeF m_actualThumbnailSize {0, 0};
};

using VideoThumbnailCachePtr = std::shared_ptr<VideoThumbnailCache>;
