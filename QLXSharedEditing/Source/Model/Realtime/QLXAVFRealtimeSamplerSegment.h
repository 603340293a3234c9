#pragma once
// The segment of one live capture source (the camera, an iOS device or the
// screen) in the live project of a recording: it has no media of its own,
// only the name of the capture track whose frames it shows and the source's
// size. Its item (OSGSampleBufferOSGItem) paints the newest frame handed to
// it. The three handle permissions are runtime state: they are not archived,
// so a decoded segment allows moving, turning and scaling again; a copy keeps
// them. RealtimeScreenSegment is the class of the live screen's segment, so
// that the live scene can register an item factory for the screen alone.
//
// Archived under "QLXAVFRealtimeSamplerSegment" and "RealtimeScreenSegment"
// with the segment base's keys only.
//
// Threads: as the segment base; the permissions are atomic.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include <atomic>

class ZephroSize;

class QLXSHAREDEDITING_EXPORT QLXAVFRealtimeSamplerSegment : public BasicSegment
{
public:
    static const QString kClassName; // "QLXAVFRealtimeSamplerSegment"
    static const QString kBadTrackNameException; // "BadTrackName"

    // A new segment of class T (this class or one derived from it) over
    // 0-1 s, named after the track and of that size. Throws plat::Exception
    // "BadTrackName" ("Must have a track name when creating a sample
    // segment") for an empty track name.
    template <class T = QLXAVFRealtimeSamplerSegment>
    static std::shared_ptr<T> segmentWithTrackName(const QString &trackName, const std::shared_ptr<ZephroSize> &size)
    {
        checkTrackName(trackName);
        auto segment = BasicSegment::segmentWithTimeRange<T>(liveTimeRange());
        segment->setSize(size);
        segment->setName(trackName);
        return segment;
    }

    void initWithTimeRange(const plat::MediaTimeRange &range) override;
    bool initWithCoder(plat::KeyedUnarchiver &coder) override;
    std::shared_ptr<BasicSegment> copySegment() const override;

    bool allowsTranslation() const override { return m_allowsTranslation.load(); }
    void setAllowsTranslation(bool allows) { m_allowsTranslation.store(allows); }
    bool allowsRotation() const override { return m_allowsRotation.load(); }
    void setAllowsRotation(bool allows) { m_allowsRotation.store(allows); }
    bool allowsRescalling() const override { return m_allowsRescalling.load(); }
    void setAllowsRescalling(bool allows) { m_allowsRescalling.store(allows); }

    // Only the camera's picture may be mirrored.
    bool canBeFlipped() const override;

    // The range every live segment spans: 1 s from 0 (timescale 1000).
    static plat::MediaTimeRange liveTimeRange();

private:
    static void checkTrackName(const QString &trackName);
    void allowEverything();

    std::atomic<bool> m_allowsTranslation {true};
    std::atomic<bool> m_allowsRotation {true};
    std::atomic<bool> m_allowsRescalling {true};
};

class QLXSHAREDEDITING_EXPORT RealtimeScreenSegment : public QLXAVFRealtimeSamplerSegment
{
public:
    static const QString kClassName; // "RealtimeScreenSegment"
};
