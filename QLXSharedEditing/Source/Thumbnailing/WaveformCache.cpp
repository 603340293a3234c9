#include "QLXSharedEditing/Source/Thumbnailing/WaveformCache.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformCacheDelegate.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

const QString WaveformCache::kSerializerLabel = QStringLiteral("com.qlx.v3.waveform.cache");

std::shared_ptr<WaveformCache> WaveformCache::cacheWithResolver(const std::shared_ptr<AssetManagerResolver> &resolver,
                                                                const std::shared_ptr<Asset> &asset,
                                                                const plat::MediaAssetTrackPtr &track)
{
    return std::make_shared<WaveformCache>(resolver, asset, track);
}

WaveformCache::WaveformCache(const std::shared_ptr<AssetManagerResolver> &resolver, const std::shared_ptr<Asset> &asset,
                             const plat::MediaAssetTrackPtr &track)
    : m_track(track)
    , m_iterator(WaveformBlockPersistence::iteratorForTrack(
          track, asset, resolver, asset ? asset->timeRangeForTrack(track) : plat::MediaTimeRange::invalid()))
    , m_arraySerializer(Serializer::serializerWithQueueName(kSerializerLabel))
{}

WaveformCache::~WaveformCache()
{
    // Queued appends refer to this cache: let them run first.
    m_arraySerializer->serialize([] {});
}

std::shared_ptr<WaveformCacheDelegate> WaveformCache::waveformDelegate() const
{
    std::lock_guard lock(m_delegateMutex);
    return m_delegate.lock();
}

void WaveformCache::setWaveformDelegate(const std::weak_ptr<WaveformCacheDelegate> &delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = delegate;
}

void WaveformCache::main()
{
    m_loaded.store(true);
    bool errorReported = false;
    const auto reportCompletion = [this](bool withError, const plat::ErrorPtr &error) {
        if (const auto delegate = waveformDelegate())
            delegate->waveformCacheCompleted(*this, withError, error);
    };
    plat::ErrorPtr slot;
    m_iterator->loadBlocksAndCall(&slot, [&](const plat::MediaAssetTrackPtr &, const ThumbnailImageBlockPtr &block,
                                             bool reset, const plat::ErrorPtr &error) {
        if (isCancelled())
            return false;
        if (reset && !block) {
            // Whatever came before is void: the whole set follows again.
            m_arraySerializer->async([this] {
                m_blocks.clear();
                m_entryCount.store(0);
            });
            return true;
        }
        if (error) {
            // One report; the blocks of a failed rebuild are never kept,
            // so there is nothing more to read.
            if (!errorReported)
                reportCompletion(true, error);
            errorReported = true;
            return false;
        }
        const auto waveformBlock = std::dynamic_pointer_cast<WaveformImageBlock>(block);
        if (!waveformBlock)
            return true;
        m_arraySerializer->async([this, waveformBlock] {
            m_blocks.push_back(waveformBlock);
            m_entryCount.store(static_cast<int>(m_blocks.size()));
        });
        if (const auto delegate = waveformDelegate())
            delegate->waveformCacheBlockAvailable(*this, waveformBlock);
        return true;
    });
    if (isCancelled())
        cleanupPersistedState();
    if (!slot)
        reportCompletion(false, nullptr);
    else if (!errorReported)
        reportCompletion(true, slot);
}

void WaveformCache::cancel()
{
    QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "%@ cancelled - aborting", description());
    m_cancelled.store(true);
}

void WaveformCache::clear()
{
    m_arraySerializer->serialize([this] {
        m_blocks.clear();
        m_entryCount.store(0);
    });
    cleanupPersistedState();
}

void WaveformCache::cleanupPersistedState()
{
    plat::ErrorPtr error;
    if (!m_iterator->deleteDiskCache(&error)) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagInfo, kQLXLogAsync, "Unable to clean up the disk cache for %@, %@",
                     description(), error ? error->localizedDescription() : QString());
    }
}

std::vector<WaveformImageBlockPtr> WaveformCache::blocksForSourceRange(const plat::MediaTimeRange &range) const
{
    std::vector<WaveformImageBlockPtr> result;
    m_arraySerializer->serialize([&] {
        for (const WaveformImageBlockPtr &block : m_blocks) {
            const plat::MediaTimeRange overlap = block->range().intersectionWith(range);
            if (overlap.isValid() && overlap.duration().seconds() > 0.0)
                result.push_back(block);
        }
    });
    return result;
}

bool WaveformCache::allBlocksHaveCachedImageReps(const std::vector<WaveformImageBlockPtr> &blocks)
{
    return std::all_of(blocks.begin(), blocks.end(),
                       [](const WaveformImageBlockPtr &block) { return block && block->hasCachedImageRep(); });
}

std::vector<WaveformImageBlockPtr> WaveformCache::copyOfBlocks() const
{
    std::vector<WaveformImageBlockPtr> copy;
    m_arraySerializer->serialize([&] { copy = m_blocks; });
    return copy;
}

QString WaveformCache::uniqueKey()
{
    plat::ErrorPtr error;
    const QString path = m_iterator->indexRootPath(&error);
    if (path.isEmpty()) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagError, kQLXLogAsync,
                     "Couldn't get the index root path for cache: %@, %@", description(),
                     error ? error->localizedDescription() : QString());
        return {};
    }
    return path;
}

QString WaveformCache::description() const
{
    const auto ownTrack = track();
    return plat::format("<%@: ", QStringLiteral("WaveformCache"))
           + plat::format("track=%@", ownTrack ? QString::number(ownTrack->trackID()) : QStringLiteral("(none)"))
           + plat::format(", loaded=%d", m_loaded.load() ? 1 : 0)
           + plat::format(", uniqueKey=%@", m_iterator->indexRootPath(nullptr)) + QStringLiteral(">");
}
