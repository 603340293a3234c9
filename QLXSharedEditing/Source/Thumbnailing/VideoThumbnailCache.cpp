#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCache.h"

#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCacheDelegate.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

#include <cmath>

const QString VideoThumbnailCache::kSerializerLabel = QStringLiteral("com.qlx.v3.thumbnail.cache");

namespace video_thumbnail_cache_detail {

// The largest whole multiple of `divisor` (from time zero) not later than `time`.
plat::MediaTime thumbnailSlotAtOrBefore(const plat::MediaTime &time, const plat::MediaTime &divisor)
{
    const double multiples = std::floor(time.seconds() / divisor.seconds());
    return divisor.multiplyByFloat64(multiples);
}

} // namespace video_thumbnail_cache_detail

using namespace video_thumbnail_cache_detail;

std::shared_ptr<VideoThumbnailCache> VideoThumbnailCache::cacheWithResolver(
    const std::shared_ptr<AssetManagerResolver> &resolver, const std::shared_ptr<Asset> &asset,
    const plat::MediaAssetTrackPtr &track, int visualTrackHeight)
{
    return std::make_shared<VideoThumbnailCache>(resolver, asset, track, visualTrackHeight);
}

VideoThumbnailCache::VideoThumbnailCache(const std::shared_ptr<AssetManagerResolver> &resolver,
                                         const std::shared_ptr<Asset> &asset, const plat::MediaAssetTrackPtr &track,
                                         int visualTrackHeight)
    : m_visualTrackHeight(visualTrackHeight)
    , m_track(track)
    , m_persistence(VideoThumbnailBlockPersistence::iteratorForTrack(
          track, asset, resolver, asset ? asset->timeRangeForTrack(track) : plat::MediaTimeRange::zero(),
          visualTrackHeight))
    , m_arraySerializer(Serializer::serializerWithQueueName(kSerializerLabel))
{}

VideoThumbnailCache::~VideoThumbnailCache()
{
    // Queued appends refer to this cache: let them run first.
    m_arraySerializer->serialize([] {});
}

std::shared_ptr<VideoThumbnailCacheDelegate> VideoThumbnailCache::thumbnailDelegate() const
{
    std::lock_guard lock(m_delegateMutex);
    return m_delegate.lock();
}

void VideoThumbnailCache::setThumbnailDelegate(const std::weak_ptr<VideoThumbnailCacheDelegate> &delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = delegate;
}

QSizeF VideoThumbnailCache::actualThumbnailSize() const
{
    std::lock_guard lock(m_sizeMutex);
    return m_actualThumbnailSize;
}

void VideoThumbnailCache::main()
{
    plat::ErrorPtr slot;
    const bool loaded = m_persistence->loadBlocksAndCall(&slot, [this](const plat::MediaAssetTrackPtr &,
                                                                       const ThumbnailImageBlockPtr &block, bool reset,
                                                                       const plat::ErrorPtr &) {
        if (isCancelled())
            return false;
        if (reset && !block) {
            // Whatever came before is void: the whole set follows again.
            m_arraySerializer->async([this] {
                m_blocks.clear();
                m_count.store(0);
            });
            return true;
        }
        const auto thumbnail = std::dynamic_pointer_cast<VideoThumbnailImageBlock>(block);
        if (!thumbnail)
            return true;
        m_arraySerializer->async([this, thumbnail] {
            computeActualSize(thumbnail);
            m_blocks.push_back(thumbnail);
            m_count.store(static_cast<int>(m_blocks.size()));
        });
        if (const auto delegate = thumbnailDelegate())
            delegate->videoThumbnailCacheBlockAvailable(*this, thumbnail);
        return true;
    });
    // A cancelled rebuild lists only the blocks made so far: drop the folder
    // so the next load does not take that part for the whole.
    if (isCancelled())
        m_persistence->deleteDiskCache(nullptr);
    if (const auto delegate = thumbnailDelegate())
        delegate->videoThumbnailCacheCompleted(*this, !loaded || slot != nullptr, slot);
}

void VideoThumbnailCache::computeActualSize(const VideoThumbnailImageBlockPtr &block)
{
    const QImage image = block->image();
    std::lock_guard lock(m_sizeMutex);
    if (m_visualTrackHeight <= 0 || image.isNull() || image.height() <= 0
        || (m_actualThumbnailSize.width() > 0 && m_actualThumbnailSize.height() > 0))
        return;
    m_actualThumbnailSize = QSizeF(std::ceil(double(image.width()) / image.height() * m_visualTrackHeight),
                                   m_visualTrackHeight);
}

void VideoThumbnailCache::clear()
{
    m_arraySerializer->serialize([this] {
        m_blocks.clear();
        m_count.store(0);
        std::lock_guard lock(m_sizeMutex);
        m_actualThumbnailSize = QSizeF(0, 0);
    });
    m_persistence->deleteDiskCache(nullptr);
}

QString VideoThumbnailCache::uniqueKey()
{
    plat::ErrorPtr error;
    const QString path = m_persistence->indexRootPath(&error);
    if (path.isEmpty()) {
        QLXLogInArea(kLoggingPersistence, kQLXLogFlagError, kQLXLogAsync,
                     "Couldn't get the index root path for cache: %@, %@", QStringLiteral("VideoThumbnailCache"),
                     error ? error->localizedDescription() : QString());
        return {};
    }
    return path;
}

QSizeF VideoThumbnailCache::thumbnailSize()
{
    QSizeF size(0, 0);
    m_arraySerializer->serialize([&] {
        if (m_blocks.empty())
            return;
        computeActualSize(m_blocks.front());
        size = m_blocks.front()->image().size();
    });
    return size;
}

std::optional<std::vector<plat::MediaTime>> VideoThumbnailCache::frameTimesForSourceRange(
    const plat::MediaTimeRange &sourceRange, const plat::MediaTimeRange &visualizationRange, int,
    const ThumbnailDurationMapper &mapper) const
{
    const QSizeF size = actualThumbnailSize();
    if (size.width() <= 0 || size.height() <= 0)
        return std::vector<plat::MediaTime>();
    const plat::MediaTime duration = mapper ? mapper(size, visualizationRange) : plat::MediaTime::invalid();
    if (!duration.isNumeric() || duration <= plat::MediaTime::zero() || !sourceRange.start().isNumeric()
        || !sourceRange.end().isNumeric()) {
        QLXLogInArea(kLoggingVideo, kQLXLogFlagError, kQLXLogAsync,
                     "Unable to construct frame times, visualization time has a zero duration");
        return std::nullopt;
    }
    std::vector<plat::MediaTime> times;
    const plat::MediaTime end = sourceRange.end();
    plat::MediaTime slot = thumbnailSlotAtOrBefore(sourceRange.start(), duration);
    times.push_back(slot);
    while (slot + duration < end) {
        slot = slot + duration;
        times.push_back(slot);
    }
    return times;
}

VideoThumbnailImageBlockPtr VideoThumbnailCache::blockForTime(const plat::MediaTime &time,
                                                              const plat::MediaTime &visibleFrameDuration) const
{
    VideoThumbnailImageBlockPtr found;
    m_arraySerializer->serialize([&] {
        for (std::size_t i = 0; i < m_blocks.size() && !found; ++i) {
            const plat::MediaTime start = m_blocks[i]->frameTime();
            const plat::MediaTime end = i + 1 < m_blocks.size() ? m_blocks[i + 1]->frameTime()
                                                                : start + visibleFrameDuration;
            if (start <= time && time < end)
                found = m_blocks[i];
        }
    });
    return found;
}

std::vector<VideoThumbnailImageBlockPtr> VideoThumbnailCache::copyOfBlocks() const
{
    std::vector<VideoThumbnailImageBlockPtr> copy;
    m_arraySerializer->serialize([&] { copy = m_blocks; });
    return copy;
}

QString VideoThumbnailCache::description()
{
    const QSizeF size = actualThumbnailSize();
    const auto ownTrack = track();
    return plat::format("<%@: ", QStringLiteral("VideoThumbnailCache")) + plat::format("width=%lf", size.width())
           + plat::format(", height=%lf", size.height())
           + plat::format(", track=%@", ownTrack ? QString::number(ownTrack->trackID()) : QStringLiteral("(none)"))
           + plat::format(", uniqueKey=%@", uniqueKey()) + QStringLiteral(">");
}
