#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayoutManager.h"

#include "QLXSharedEditing/Source/Model/AssetSegment.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentCenterLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentHandleLayer.h"
#include "QLXSharedEditing/Source/Track View/Segment Layers/SegmentLayer.h"

#include "QLXShared/Source/Layers/LayerAdditions.h"

#include <algorithm>
#include <cmath>

namespace {

// The rectangle grown outwards to whole points.
QRectF integralOutwards(const QRectF &rect)
{
    const double left = std::floor(rect.x());
    const double bottom = std::floor(rect.y());
    const double right = std::ceil(rect.x() + rect.width());
    const double top = std::ceil(rect.y() + rect.height());
    return QRectF(left, bottom, right - left, top - bottom);
}

void placeGradientPart(plat::Layer &trackLayer, const QString &name, const QRectF &frame)
{
    const plat::LayerPtr part = LayerAdditions::sublayerWithName(trackLayer, name);
    if (auto *handle = dynamic_cast<SegmentHandleLayer *>(part.get()))
        handle->setFrameRedisplayingOnEmptyChange(frame);
    else if (auto *center = dynamic_cast<SegmentCenterLayer *>(part.get()))
        center->setFrameRedisplayingOnEmptyChange(frame);
    else if (part)
        part->setFrame(frame);
}

} // namespace

SegmentLayoutManager::Heights SegmentLayoutManager::heightsForSegment(const BasicSegment *segment)
{
    Heights heights;
    if (!segment)
        return heights;
    const double base = SegmentLayer::baseTrackHeight();
    if (const auto *audioVisual = dynamic_cast<const AudioVisualSegment *>(segment)) {
        const auto video = audioVisual->videoAVAssetTracks();
        const auto audio = audioVisual->audioAVAssetTracks();
        if (!video.empty()) {
            heights.tracks.push_back({QPointF(0, base), video.front()});
            stackTracks(audio, heights.tracks, base);
        } else {
            stackTracks(audio, heights.tracks, double(audio.size()) * base);
        }
    } else {
        heights.tracks.push_back({QPointF(0, base), nullptr});
    }
    for (const Row &row : heights.tracks) {
        if (std::isfinite(row.height.y()))
            heights.total = std::max(heights.total, row.height.y());
    }
    return heights;
}

float SegmentLayoutManager::stackTracks(const std::vector<plat::MediaAssetTrackPtr> &tracks, std::vector<Row> &into,
                                        double totalTrackHeight)
{
    float offset = 0.0f;
    if (tracks.empty())
        return offset;
    const double height = totalTrackHeight / double(tracks.size());
    for (const plat::MediaAssetTrackPtr &track : tracks) {
        into.push_back({QPointF(offset, height), track});
        offset += float(height);
    }
    return offset;
}

bool SegmentLayoutManager::shouldHaveBorderAroundThumbnail(const BasicSegment &segment)
{
    return dynamic_cast<const AssetSegment *>(&segment) != nullptr;
}

void SegmentLayoutManager::layoutSublayersOfLayer(plat::Layer &layer)
{
    SegmentLayer *segmentLayer = segmentLayerFor(layer);
    if (segmentLayer && layer.name().startsWith(QStringLiteral("segment-")))
        segmentLayer->repositionActionsLayer();

    // The containers fill the track layer less one device pixel at each side.
    // (The track layer's own space is its bounds: while a drag offsets the
    // track layer, its frame moves but its contents must not move twice.)
    const double inset = 1.0 / std::max(1.0, layer.contentsScale());
    const QRectF inner = layer.bounds().adjusted(inset, 0, -inset, 0);
    if (const plat::LayerPtr waveform = LayerAdditions::sublayerWithName(layer, QStringLiteral("waveform")))
        waveform->setFrame(inner);
    if (const plat::LayerPtr markers = LayerAdditions::sublayerWithName(layer, QStringLiteral("markers")))
        markers->setFrame(inner);

    if (!segmentLayer || !segmentLayer->useGradientFillLayers())
        return;
    const GradientFrames frames = gradientFramesFor(segmentLayer->bounds(), segmentLayer->handleWidth());
    placeGradientPart(layer, QStringLiteral("center"), frames.center);
    placeGradientPart(layer, QStringLiteral("left"), frames.left);
    placeGradientPart(layer, QStringLiteral("right"), frames.right);
}

SegmentLayoutManager::GradientFrames SegmentLayoutManager::gradientFramesFor(const QRectF &segmentBounds,
                                                                             float handleWidth)
{
    QRectF block = integralOutwards(segmentBounds);
    if (block.width() <= 1.0)
        block.setWidth(1.0);
    const float h = std::ceil(std::min(float(block.width() * 0.5), handleWidth));
    GradientFrames frames;
    if (h <= 1.5f) {
        frames.center = block;
        return frames;
    }
    frames.left = QRectF(block.x(), block.y(), h, block.height());
    frames.right = QRectF(block.width() - h, block.y(), h, block.height());
    if (handleWidth <= h)
        frames.center = QRectF(block.x() + h, block.y(), block.width() - 2 * h, block.height());
    return frames;
}

QSizeF SegmentLayoutManager::preferredSizeOfLayer(plat::Layer &layer)
{
    if (SegmentHandleLayer *handle = handleLayerFor(layer)) {
        if (SegmentLayer *segmentLayer = handle->segmentLayer())
            return QSizeF(segmentLayer->handleWidth(), segmentLayer->frame().height());
    }
    return QSizeF(0, 0);
}

void SegmentLayoutManager::invalidateLayoutOfLayer(plat::Layer &) {}

SegmentHandleLayer *SegmentLayoutManager::handleLayerFor(plat::Layer &layer)
{
    return dynamic_cast<SegmentHandleLayer *>(&layer);
}

SegmentLayer *SegmentLayoutManager::segmentLayerFor(plat::Layer &layer)
{
    return dynamic_cast<SegmentLayer *>(layer.superlayer().get());
}
