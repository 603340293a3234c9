#pragma once
// The waveform of one audio track of an asset: an operation that, run once,
// fills the cache's list of blocks from the cache folder or by reading the
// track, telling its delegate about each block and about the end. The
// timeline asks it for the blocks that overlap a range while it draws.
//
// Threads: the block list is owned by the cache's serial queue
// "com.qlx.v3.waveform.cache" (appends asynchronously, reads and the emptying
// synchronously; nothing waits on another queue while on it). main() runs on
// the asset manager's waveform operation queue; cancel(), entryCount() and the
// flags may be called from any thread (atomics).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Thumbnailing/WaveformBlockPersistence.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformImageBlock.h"

#include "Platform/Media/MediaAssetTrack.h"
#include "Platform/Media/MediaTimeRange.h"

#include <atomic>
#include <memory>
#include <vector>

class Asset;
class AssetManagerResolver;
class Serializer;
class WaveformCacheDelegate;

class QLXSHAREDEDITING_EXPORT WaveformCache : public std::enable_shared_from_this<WaveformCache>
{
public:
    static const QString kSerializerLabel; // "com.qlx.v3.waveform.cache"

    static std::shared_ptr<WaveformCache> cacheWithResolver(const std::shared_ptr<AssetManagerResolver> &resolver,
                                                            const std::shared_ptr<Asset> &asset,
                                                            const plat::MediaAssetTrackPtr &track);
    WaveformCache(const std::shared_ptr<AssetManagerResolver> &resolver, const std::shared_ptr<Asset> &asset,
                  const plat::MediaAssetTrackPtr &track);
    ~WaveformCache();
    WaveformCache(const WaveformCache &) = delete;
    WaveformCache &operator=(const WaveformCache &) = delete;

    // The operation: loads or rebuilds the blocks. Run once.
    void main();
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    bool loaded() const { return m_loaded.load(); }
    bool currentlyGenerating() const { return m_currentlyGenerating.load(); }
    void setCurrentlyGenerating(bool generating) { m_currentlyGenerating.store(generating); }
    std::shared_ptr<WaveformCacheDelegate> waveformDelegate() const;
    void setWaveformDelegate(const std::weak_ptr<WaveformCacheDelegate> &delegate);
    plat::MediaAssetTrackPtr track() const { return m_track.lock(); }
    WaveformBlockPersistence &iterator() { return *m_iterator; }
    int widthOfBlocksInPixels() const { return m_iterator->widthOfBlocksInPixels(); }
    void setWidthOfBlocksInPixels(int width) { m_iterator->setWidthOfBlocksInPixels(width); }

    // Empties the list, then deletes the cache folder.
    void clear();
    void cleanupPersistedState();
    // Blocks whose range overlaps `range` by more than nothing, in time order.
    std::vector<WaveformImageBlockPtr> blocksForSourceRange(const plat::MediaTimeRange &range) const;
    static bool allBlocksHaveCachedImageReps(const std::vector<WaveformImageBlockPtr> &blocks);
    int entryCount() const { return m_entryCount.load(); }
    std::vector<WaveformImageBlockPtr> copyOfBlocks() const;
    // The cache folder's path (made when missing); null when it cannot be had.
    QString uniqueKey();
    QString description() const;

private:
    std::atomic<bool> m_loaded {false};
    std::atomic<bool> m_currentlyGenerating {false};
    std::atomic<bool> m_cancelled {false};
    std::atomic<int> m_entryCount {0};
    mutable std::mutex m_delegateMutex; // leaf: guards m_delegate only
    std::weak_ptr<WaveformCacheDelegate> m_delegate;
    std::weak_ptr<const plat::MediaAssetTrack> m_track;
    std::shared_ptr<WaveformBlockPersistence> m_iterator;
    std::shared_ptr<Serializer> m_arraySerializer;
    std::vector<WaveformImageBlockPtr> m_blocks; // on m_arraySerializer
};

using WaveformCachePtr = std::shared_ptr<WaveformCache>;
