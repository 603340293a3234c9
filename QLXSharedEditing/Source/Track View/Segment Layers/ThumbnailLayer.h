#pragma once
// One block of a media track inside a segment layer: a stretch of the
// segment's source time that covers 512 points of timeline at the zoom it
// was made for. For an audio track it draws the waveform pictures the
// waveform cache holds for that stretch; for a video track a strip of
// frames from the video thumbnail cache; anything else stays transparent.
// It holds no picture of its own beyond its drawn contents and never
// animates.
//
// Drawing never waits for the asset manager: it draws what the caches hold
// (nothing while a track has no cache yet; the manager is asked for one
// without waiting, and the segment layer repaints once the cache reports
// pictures).
//
// Threads: main thread (drawing); the caches serialise their own access.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "Platform/Media/MediaAssetTrack.h"
#include "Platform/Media/MediaTimeRange.h"

class AssetManager;
class BasicSegment;
class TimelineMapper;

class QLXSHAREDEDITING_EXPORT ThumbnailLayer : public ScaleAwareLayer
{
public:
    // The block's stretch in source time and the same stretch on the timeline.
    struct TimeMapping
    {
        plat::MediaTimeRange source;
        plat::MediaTimeRange target;
    };

    ThumbnailLayer();
    static std::shared_ptr<ThumbnailLayer> create();

    std::shared_ptr<BasicSegment> segment() const { return m_segment.lock(); }
    void setSegment(const std::weak_ptr<BasicSegment> &segment) { m_segment = segment; }
    plat::MediaAssetTrackPtr associatedTrack() const { return m_track.lock(); }
    void setAssociatedTrack(const std::weak_ptr<const plat::MediaAssetTrack> &track) { m_track = track; }
    std::shared_ptr<TimelineMapper> mapper() const { return m_mapper.lock(); }
    void setMapper(const std::weak_ptr<TimelineMapper> &mapper) { m_mapper = mapper; }
    std::shared_ptr<AssetManager> assetManager() const { return m_assetManager.lock(); }
    void setAssetManager(const std::weak_ptr<AssetManager> &manager) { m_assetManager = manager; }
    const TimeMapping &mapping() const { return m_mapping; }
    void setMapping(const TimeMapping &mapping) { m_mapping = mapping; }
    // The visible range when the block was made; only its duration is used.
    const plat::MediaTimeRange &visualizationRange() const { return m_visualizationRange; }
    void setVisualizationRange(const plat::MediaTimeRange &range) { m_visualizationRange = range; }
    const QString &blockKey() const { return m_blockKey; }
    void setBlockKey(const QString &key) { m_blockKey = key; }

    // Drawing in a y-down painter whose origin is the block's top left.
    void drawAllBlocks(QPainter &painter, const plat::MediaAssetTrackPtr &track);
    void drawWaveformsFromCache(QPainter &painter, const plat::MediaAssetTrackPtr &track);
    void drawVideoThumbnailsFromCache(QPainter &painter, const plat::MediaAssetTrackPtr &track);

    bool drawsLayer(const plat::Layer &layer) const override;
    void drawLayer(plat::Layer &layer, QPainter &painter) override;
    std::optional<plat::AnimationPtr> actionForLayer(plat::Layer &layer, const QString &key) override;

private:
    // The visible range moved to start at zero.
    plat::MediaTimeRange zeroBasedRange() const;

    std::weak_ptr<BasicSegment> m_segment;
    std::weak_ptr<const plat::MediaAssetTrack> m_track;
    std::weak_ptr<TimelineMapper> m_mapper;
    std::weak_ptr<AssetManager> m_assetManager;
    TimeMapping m_mapping;
    plat::MediaTimeRange m_visualizationRange;
    QString m_blockKey;
};
