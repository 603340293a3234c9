#pragma once
// The audio converter's view of one audio-visual segment of a project: its
// ranges in project time, the asset tracks the last composition build took
// over (each remembering the composition track it landed on), and the
// segment's volume, fades and transitions turned into volume ramps of the
// audio mix.
//
// Threads: used by the one user of its converter at a time (the scene's
// audio reconstruction queue, or an encode's audio creator); the model is
// read through its own accessors.
#include "QLXSharedEditingExport.h"

#include "Platform/Media/AudioMix.h"
#include "Platform/Media/MediaAssetTrack.h"
#include "Platform/Media/MediaTimeRange.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <map>
#include <memory>
#include <vector>

class Asset;
class AudioVisualSegment;
class AVFConverter;
class AVFConvertedSegment;

// Composition track ID -> the input parameters its ramps go into; all
// converted tracks on one composition track share them.
using AVFMixDictionary = std::map<int, std::shared_ptr<plat::AudioMixInputParameters>>;

class QLXSHAREDEDITING_EXPORT AVFConvertedTrack
{
public:
    static std::shared_ptr<AVFConvertedTrack> convertedTrackFor(const std::shared_ptr<AVFConvertedSegment> &segment,
                                                                const plat::MediaAssetTrackPtr &track);
    AVFConvertedTrack(const std::shared_ptr<AVFConvertedSegment> &segment, int uniqueID,
                      const plat::MediaAssetTrackPtr &track);

    int idWithinComposition() const { return m_idWithinComposition; }
    void setIdWithinComposition(int trackID) { m_idWithinComposition = trackID; }
    int uniqueID() const { return m_uniqueID; }
    std::shared_ptr<AVFConvertedSegment> convertedSegment() const { return m_convertedSegment.lock(); }
    const plat::MediaAssetTrackPtr &assetTrack() const { return m_assetTrack; }
    const std::shared_ptr<plat::AudioMixInputParameters> &lastVolumeRamp() const { return m_lastVolumeRamp; }
    void setLastVolumeRamp(const std::shared_ptr<plat::AudioMixInputParameters> &parameters)
    {
        m_lastVolumeRamp = parameters;
    }

    bool isAudio() const;
    bool isVideo() const;
    QString description() const;

private:
    int m_idWithinComposition = -1;
    const int m_uniqueID;
    const std::weak_ptr<AVFConvertedSegment> m_convertedSegment; // it owns this track
    const plat::MediaAssetTrackPtr m_assetTrack;
    std::shared_ptr<plat::AudioMixInputParameters> m_lastVolumeRamp;
};

using AVFConvertedTrackPtr = std::shared_ptr<AVFConvertedTrack>;

class QLXSHAREDEDITING_EXPORT AVFConvertedSegment : public std::enable_shared_from_this<AVFConvertedSegment>
{
public:
    static std::shared_ptr<AVFConvertedSegment> convertedSegmentFor(const std::shared_ptr<AudioVisualSegment> &segment,
                                                                    const std::shared_ptr<AVFConverter> &converter);
    AVFConvertedSegment(const std::shared_ptr<AudioVisualSegment> &segment,
                        const std::shared_ptr<AVFConverter> &converter);

    std::shared_ptr<AVFConverter> converter() const { return m_converter.lock(); }
    std::shared_ptr<AudioVisualSegment> segment() const { return m_segment.lock(); }
    int uniqueID() const { return m_uniqueID; }

    const std::vector<AVFConvertedTrackPtr> &convertedTracks() const { return m_convertedTracks; }
    std::vector<AVFConvertedTrackPtr> &mutableConvertedTracks() { return m_convertedTracks; }
    void resetConvertedTracks() { m_convertedTracks.clear(); }
    AVFConvertedTrackPtr addNewConvertedTrackFor(const plat::MediaAssetTrackPtr &track);
    AVFConvertedTrackPtr trackHavingCompositionID(int trackID) const;

    std::shared_ptr<Asset> asset() const;
    // The source range including transitions, in the asset's time.
    plat::MediaTimeRange sourceTimeRange() const;
    // The target range including transitions, in project time.
    plat::MediaTimeRange targetTimeRange() const;
    // The target range including transitions in the owning group's time.
    plat::MediaTime start() const;
    plat::MediaTime duration() const;
    QSet<int> trackIDsWithinComposition() const;

    bool shouldPerformEffectInterpolationForRange(const plat::MediaTimeRange &range) const;
    // Adds the volume ramps of every audio converted track.
    void addVolumeEffectsTo(AVFMixDictionary &mix);
    // Holds the level of the previous segment on the same composition track
    // over this one; true when at least one audio track was handled.
    bool backfillAudioVolumesAddingTo(AVFMixDictionary &mix);

    plat::MediaTimeRange clampRangeToSourceTime(const plat::MediaTimeRange &range) const;
    plat::MediaTimeRange clampRangeToTargetTime(const plat::MediaTimeRange &range) const;
    plat::MediaTime findNextStartOrEndTimeFrom(const plat::MediaTime &time, const plat::MediaTime &lessThan) const;
    static plat::MediaTime findNextBoundaryFrom(const plat::MediaTime &time, const plat::MediaTime &lessThan,
                                                const plat::MediaTimeRange &within);

    // "Seg <range> of <file>, <n> tracks"
    QString description() const;

private:
    static std::shared_ptr<plat::AudioMixInputParameters> parametersFor(AVFMixDictionary &mix, int trackID);

    const std::weak_ptr<AVFConverter> m_converter;
    const std::weak_ptr<AudioVisualSegment> m_segment;
    const int m_uniqueID;
    std::vector<AVFConvertedTrackPtr> m_convertedTracks;
};

using AVFConvertedSegmentPtr = std::shared_ptr<AVFConvertedSegment>;
