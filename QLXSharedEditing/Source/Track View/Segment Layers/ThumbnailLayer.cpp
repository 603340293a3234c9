#include "QLXSharedEditing/Source/Track View/Segment Layers/ThumbnailLayer.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/Mapping/TimelineMapper.h"
#include "QLXSharedEditing/Source/Model/BasicSegment.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailCache.h"
#include "QLXSharedEditing/Source/Thumbnailing/VideoThumbnailImageBlock.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformCache.h"
#include "QLXSharedEditing/Source/Thumbnailing/WaveformImageBlock.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Layers/Transaction.h"

#include <QtGui/QPainter>

#include <cmath>

namespace {

QRectF integralOutwardsRect(const QRectF &rect)
{
    const double left = std::floor(rect.x());
    const double top = std::floor(rect.y());
    const double right = std::ceil(rect.x() + rect.width());
    const double bottom = std::ceil(rect.y() + rect.height());
    return QRectF(left, top, right - left, bottom - top);
}

} // namespace

ThumbnailLayer::ThumbnailLayer() = default;

std::shared_ptr<ThumbnailLayer> ThumbnailLayer::create()
{
    auto layer = std::make_shared<ThumbnailLayer>();
    layer->setDelegate(std::static_pointer_cast<plat::LayerDelegate>(layer));
    plat::Transaction::begin();
    plat::Transaction::setDisableActions(true);
    layer->setZPosition(9.0);
    layer->setOpacity(1.0f);
    plat::Transaction::commit();
    return layer;
}

plat::MediaTimeRange ThumbnailLayer::zeroBasedRange() const
{
    return plat::MediaTimeRange(plat::MediaTime::zero(), m_visualizationRange.duration());
}

bool ThumbnailLayer::drawsLayer(const plat::Layer &) const { return true; }

std::optional<plat::AnimationPtr> ThumbnailLayer::actionForLayer(plat::Layer &, const QString &)
{
    return plat::AnimationPtr();
}

void ThumbnailLayer::drawLayer(plat::Layer &, QPainter &painter)
{
    if (frame().isEmpty())
        return;
    painter.save();
    // The blocks are laid out from the top left, y downwards.
    const QRectF area = bounds();
    painter.translate(area.x(), area.y() + area.height());
    painter.scale(1, -1);
    if (mapper()) {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(QRectF(QPointF(0, 0), area.size()), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (const plat::MediaAssetTrackPtr track = associatedTrack()) {
            if (track->isVideo())
                drawVideoThumbnailsFromCache(painter, track);
            else if (track->isAudio())
                drawWaveformsFromCache(painter, track);
        }
    }
    painter.restore();
}

void ThumbnailLayer::drawWaveformsFromCache(QPainter &painter, const plat::MediaAssetTrackPtr &track)
{
    drawAllBlocks(painter, track);
}

void ThumbnailLayer::drawAllBlocks(QPainter &painter, const plat::MediaAssetTrackPtr &track)
{
    const auto manager = assetManager();
    const auto timeMapper = mapper();
    const auto owner = segment();
    if (frame().isEmpty() || !manager || !timeMapper || !owner)
        return;
    const auto cache = manager->waveformCacheForTrackWithoutWaiting(track);
    if (!cache)
        return;
    const plat::MediaTimeRange range = zeroBasedRange();
    const double x0 = std::floor(timeMapper->convertTimeToPixelLocation(m_mapping.target.start(), range));
    const auto blocks = cache->blocksForSourceRange(m_mapping.source);
    bool logged = false;
    for (const WaveformImageBlockPtr &block : blocks) {
        const plat::MediaTimeRange target = owner->convertTimeRangeFromSourceToTarget(block->range());
        QRectF r = timeMapper->convertSegmentToPixels(target, float(frame().height()), range);
        r.moveTop(1.0);
        r.moveLeft(r.x() - x0);
        r = integralOutwardsRect(r);
        r.setWidth(r.width() + 1.0);
        const QImage image = block->imageRep();
        if (image.isNull())
            continue;
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(r, image, block->imageRect());
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!logged) {
            logged = true;
            QLXLogInArea(kLoggingTrackLayout, kQLXLogFlagVerbose, kQLXLogAsync,
                         "Drawing %d blocks, pixel width: %2f, block width: %2f, for %@", int(blocks.size()),
                         frame().width(), double(image.width()), owner->name());
        }
    }
}

void ThumbnailLayer::drawVideoThumbnailsFromCache(QPainter &painter, const plat::MediaAssetTrackPtr &track)
{
    const auto manager = assetManager();
    const auto timeMapper = mapper();
    const auto owner = segment();
    if (frame().isEmpty() || !manager || !owner)
        return;
    const int h = int(frame().height());
    const auto cache = manager->videoThumbnailCacheForTrackWithoutWaiting(track, h);
    if (!cache)
        return;
    const QSizeF thumbnailSize = cache->thumbnailSize();
    if (thumbnailSize.isEmpty())
        return;
    const plat::MediaTimeRange range = zeroBasedRange();
    const plat::MediaTime frameDuration = timeMapper ? timeMapper->durationOfVideoThumbnail(
                                              cache->actualThumbnailSize(), range)
                                                     : plat::MediaTime::zero();
    VideoThumbnailCache::ThumbnailDurationMapper durationMapper;
    if (timeMapper) {
        durationMapper = [timeMapper](const QSizeF &size, const plat::MediaTimeRange &visible) {
            return timeMapper->durationOfVideoThumbnail(size, visible);
        };
    }
    const auto times = cache->frameTimesForSourceRange(m_mapping.source, range, h, durationMapper);
    if (!times || !timeMapper)
        return;
    const double x0 = timeMapper->convertTimeToPixelLocation(m_mapping.target.start(), range);
    const double width = thumbnailSize.width() / thumbnailSize.height() * h;
    const double gap = h > 40 ? 0.85 : 1.0 / std::max(1.0, contentsScale());
    for (const plat::MediaTime &time : *times) {
        const double x = timeMapper->convertTimeToPixelLocation(owner->convertTimeFromSourceToTarget(time), range) - x0;
        const auto block = cache->blockForTime(time, frameDuration);
        const QImage image = block ? block->image() : QImage();
        if (image.isNull())
            continue;
        painter.drawImage(QRectF(x, 0, width - gap, h), image);
    }
}
