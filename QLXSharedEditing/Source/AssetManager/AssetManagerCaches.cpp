// The thumbnail and waveform caches of the manager's assets: one per track,
// made when the timeline first asks, run one at a time per kind.
#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"

#include "QLXSharedEditing/Source/AssetManager/CacheOperationQueue.h"
#include "QLXSharedEditing/Source/AssetManager/Resolver/AssetManagerResolver.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCache.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawReason.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformCache.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

namespace asset_manager_caches_detail {

template <class Cache>
using CacheMap = std::vector<std::pair<std::weak_ptr<const plat::MediaAssetTrack>, std::shared_ptr<Cache>>>;

// Called with the cache-map mutex held; changes nothing.
template <class Cache>
std::shared_ptr<Cache> cacheOfTrack(const CacheMap<Cache> &map, const plat::MediaAssetTrackPtr &track)
{
    if (!track)
        return nullptr;
    for (const auto &[key, cache] : map) {
        if (key.lock() == track)
            return cache;
    }
    return nullptr;
}

// Called with the cache-map mutex held. Entries of freed tracks and the
// track's earlier cache go; they are handed back so that the caller lets
// them go after unlocking (a cache's destruction waits for its own queue).
template <class Cache>
CacheMap<Cache> storeCacheOfTrack(CacheMap<Cache> &map, const plat::MediaAssetTrackPtr &track,
                                  const std::shared_ptr<Cache> &cache)
{
    CacheMap<Cache> removed;
    const auto goes = [&](const auto &entry) { return entry.first.expired() || entry.first.lock() == track; };
    for (auto &entry : map) {
        if (goes(entry))
            removed.push_back(std::move(entry));
    }
    std::erase_if(map, [](const auto &entry) { return !entry.second; });
    map.emplace_back(track, cache);
    return removed;
}

// The track's cache as the map holds it now, or none and `request` asked to
// make it; the map is read under `mutex` and `request` runs without it.
template <class Cache, class Request>
std::shared_ptr<Cache> cachedOrRequested(std::mutex &mutex, const CacheMap<Cache> &map,
                                         const plat::MediaAssetTrackPtr &track, const Request &request)
{
    {
        std::lock_guard lock(mutex);
        if (std::shared_ptr<Cache> cache = cacheOfTrack(map, track))
            return cache;
    }
    request();
    return nullptr;
}

QString trackText(const plat::MediaAssetTrackPtr &track)
{
    return track ? QString::number(track->trackID()) : QStringLiteral("(null)");
}

} // namespace asset_manager_caches_detail

using namespace asset_manager_caches_detail;

std::shared_ptr<VideoThumbnailCache> AssetManager::videoThumbnailCacheForTrack(const plat::MediaAssetTrackPtr &track,
                                                                               int visualTrackHeight)
{
    std::shared_ptr<VideoThumbnailCache> cache;
    m_serializer->serialize([&] {
        {
            std::lock_guard lock(m_cacheMapMutex);
            cache = cacheOfTrack(m_latestThumbnailCacheMap, track);
        }
        if (!cache)
            generateThumbnailOrWaveformCacheFor(track, visualTrackHeight);
    });
    return cache;
}

std::shared_ptr<WaveformCache> AssetManager::waveformCacheForTrack(const plat::MediaAssetTrackPtr &track)
{
    std::shared_ptr<WaveformCache> cache;
    m_serializer->serialize([&] {
        {
            std::lock_guard lock(m_cacheMapMutex);
            cache = cacheOfTrack(m_latestWaveformCacheMap, track);
        }
        if (cache)
            return;
        generateThumbnailOrWaveformCacheFor(track, 0);
        std::lock_guard lock(m_cacheMapMutex);
        cache = cacheOfTrack(m_latestWaveformCacheMap, track);
    });
    return cache;
}

std::shared_ptr<VideoThumbnailCache> AssetManager::videoThumbnailCacheForTrackWithoutWaiting(
    const plat::MediaAssetTrackPtr &track, int visualTrackHeight)
{
    return cachedOrRequested(m_cacheMapMutex, m_latestThumbnailCacheMap, track,
                             [&] { requestCacheWithoutWaiting(track, visualTrackHeight); });
}

std::shared_ptr<WaveformCache> AssetManager::waveformCacheForTrackWithoutWaiting(const plat::MediaAssetTrackPtr &track)
{
    return cachedOrRequested(m_cacheMapMutex, m_latestWaveformCacheMap, track,
                             [&] { requestCacheWithoutWaiting(track, 0); });
}

void AssetManager::requestCacheWithoutWaiting(const plat::MediaAssetTrackPtr &track, int visualTrackHeight)
{
    const std::weak_ptr<AssetManager> weakSelf = weak_from_this();
    if (!track || weakSelf.expired())
        return;
    {
        std::lock_guard lock(m_cacheMapMutex);
        std::erase_if(m_pendingCacheRequests, [](const auto &pending) { return pending.expired(); });
        for (const auto &pending : m_pendingCacheRequests) {
            if (pending.lock() == track)
                return;
        }
        m_pendingCacheRequests.emplace_back(track);
    }
    const std::weak_ptr<const plat::MediaAssetTrack> weakTrack = track;
    m_serializer->async([weakSelf, weakTrack, visualTrackHeight] {
        const std::shared_ptr<AssetManager> self = weakSelf.lock();
        const plat::MediaAssetTrackPtr track = weakTrack.lock();
        if (!self)
            return;
        if (track) {
            bool made = false;
            {
                std::lock_guard lock(self->m_cacheMapMutex);
                made = track->isAudio() ? cacheOfTrack(self->m_latestWaveformCacheMap, track) != nullptr
                                        : cacheOfTrack(self->m_latestThumbnailCacheMap, track) != nullptr;
            }
            try {
                if (!made)
                    self->generateThumbnailOrWaveformCacheFor(track, visualTrackHeight);
            } catch (const plat::Exception &exception) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Couldn't make a cache for track %@: %@", trackText(track),
                       exception.reason());
            }
        }
        std::lock_guard lock(self->m_cacheMapMutex);
        std::erase_if(self->m_pendingCacheRequests,
                      [&](const auto &pending) { return pending.expired() || pending.lock() == track; });
    });
}

void AssetManager::generateThumbnailOrWaveformCacheFor(const plat::MediaAssetTrackPtr &track, int visualTrackHeight)
{
    const AssetPtr asset = lookupAssetForAVTrack(track);
    if (!asset)
        return;
    if (track->isAudio())
        generateWaveformCacheFor(asset);
    else if (track->isVideo())
        generateThumbnailCacheFor(asset, track, visualTrackHeight);
}

void AssetManager::generateWaveformCacheFor(const AssetPtr &asset)
{
    const std::shared_ptr<AssetManagerResolver> currentResolver = resolver();
    if (!currentResolver)
        plat::Exception::raise(QStringLiteral("NoResolver"), "Error, no resolver is setup. Can't create thumbs");
    const std::weak_ptr<AssetManager> weakSelf = weak_from_this();
    for (const plat::MediaAssetTrackPtr &track : asset->audioTracks()) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "Created cache for asset: %@, track: %@",
                     asset->description(), trackText(track));
        const std::shared_ptr<WaveformCache> cache = WaveformCache::cacheWithResolver(currentResolver, asset, track);
        if (!cache)
            continue;
        const QString key = cache->uniqueKey();
        cancelWaveformOperationsWith(key);
        cache->setWaveformDelegate(weakSelf);
        m_waveformOperationQueue->addOperation(CacheOperationQueue::Operation {
            key, cache.get(), [cache] { cache->main(); }, [cache] { cache->cancel(); }});
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync,
                     "Added waveform cache object %@ to the operation queue", cache->description());
        m_serializer->serialize([&] {
            CacheMap<WaveformCache> removed;
            std::lock_guard lock(m_cacheMapMutex);
            removed = storeCacheOfTrack(m_latestWaveformCacheMap, track, cache);
        });
    }
}

void AssetManager::generateThumbnailCacheFor(const AssetPtr &asset, const plat::MediaAssetTrackPtr &track,
                                             int visualTrackHeight)
{
    if (!asset || !track || !track->isVideo())
        return;
    const std::shared_ptr<VideoThumbnailCache> cache = VideoThumbnailCache::cacheWithResolver(resolver(), asset, track,
                                                                                              visualTrackHeight);
    if (!cache) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagError, kQLXLogAsync, "Couldn't load a thumbnail cache for %@/%@",
                     asset->description(), trackText(track));
        return;
    }
    const QString key = cache->uniqueKey();
    cancelVideoThumbOperationsWith(key);
    cache->setThumbnailDelegate(weak_from_this());
    m_videoThumbnailOperationQueue->addOperation(
        CacheOperationQueue::Operation {key, cache.get(), [cache] { cache->main(); }, [cache] { cache->cancel(); }});
    QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync,
                 "Added video thumb object %@ to the operation queue", cache->description());
    m_serializer->serialize([&] {
        CacheMap<VideoThumbnailCache> removed;
        std::lock_guard lock(m_cacheMapMutex);
        removed = storeCacheOfTrack(m_latestThumbnailCacheMap, track, cache);
    });
}

void AssetManager::cancelWaveformOperationsWith(const QString &key)
{
    m_waveformOperationQueue->cancelOperationsWithKey(key);
}

void AssetManager::cancelVideoThumbOperationsWith(const QString &key)
{
    m_videoThumbnailOperationQueue->cancelOperationsWithKey(key);
}

void AssetManager::throwAwayAllThumbnailCaches()
{
    std::vector<std::shared_ptr<VideoThumbnailCache>> thumbnails;
    std::vector<std::shared_ptr<WaveformCache>> waveforms;
    m_serializer->serialize([&] {
        // Stop the operations first so that none writes a folder being deleted.
        m_videoThumbnailOperationQueue->cancelAllOperations();
        m_waveformOperationQueue->cancelAllOperations();
        std::lock_guard lock(m_cacheMapMutex);
        for (const auto &[track, cache] : m_latestThumbnailCacheMap)
            thumbnails.push_back(cache);
        for (const auto &[track, cache] : m_latestWaveformCacheMap)
            waveforms.push_back(cache);
        m_latestThumbnailCacheMap.clear();
        m_latestWaveformCacheMap.clear();
    });
    // The folders are deleted off the manager's queue, so the timeline's
    // lookups do not wait for the disk.
    for (const auto &cache : thumbnails) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "Cleared: %@", cache->description());
        cache->clear();
    }
    for (const auto &cache : waveforms) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "Cleared: %@", cache->description());
        cache->clear();
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(
        RedrawReason::reasonWithFlags(kRedrawThumbnailsThrownAway, false));
}

std::shared_ptr<VideoThumbnailCacheDelegate> AssetManager::thumbnailCacheDelegate() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_thumbnailCacheDelegate.lock();
}

void AssetManager::setThumbnailCacheDelegate(const std::weak_ptr<VideoThumbnailCacheDelegate> &delegate)
{
    std::lock_guard lock(m_propertyMutex);
    m_thumbnailCacheDelegate = delegate;
}

std::shared_ptr<WaveformCacheDelegate> AssetManager::waveformCacheDelegate() const
{
    std::lock_guard lock(m_propertyMutex);
    return m_waveformCacheDelegate.lock();
}

void AssetManager::setWaveformCacheDelegate(const std::weak_ptr<WaveformCacheDelegate> &delegate)
{
    std::lock_guard lock(m_propertyMutex);
    m_waveformCacheDelegate = delegate;
}

void AssetManager::videoThumbnailCacheBlockAvailable(VideoThumbnailCache &cache,
                                                     const VideoThumbnailImageBlockPtr &block)
{
    if (const auto delegate = thumbnailCacheDelegate())
        delegate->videoThumbnailCacheBlockAvailable(cache, block);
}

void AssetManager::videoThumbnailCacheCompleted(VideoThumbnailCache &cache, bool withError, const plat::ErrorPtr &error)
{
    if (const auto delegate = thumbnailCacheDelegate())
        delegate->videoThumbnailCacheCompleted(cache, withError, error);
}

void AssetManager::waveformCacheBlockAvailable(WaveformCache &cache, const WaveformImageBlockPtr &block)
{
    if (const auto delegate = waveformCacheDelegate())
        delegate->waveformCacheBlockAvailable(cache, block);
}

void AssetManager::waveformCacheCompleted(WaveformCache &cache, bool withError, const plat::ErrorPtr &error)
{
    if (const auto delegate = waveformCacheDelegate())
        delegate->waveformCacheCompleted(cache, withError, error);
}
