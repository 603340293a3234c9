#pragma once
// Turns the media group of a project into an audio-only composition and a
// matching audio mix carrying every track's volume ramps. The project scene
// keeps one to play the project's sound; an encode's audio creator keeps its
// own to export it. A persistent map from the group's audio-visual segments
// to their converted segments keeps each segment's unique ID across builds.
//
// Overlapping sound goes onto separate composition tracks; gaps are filled
// with empty segments; stretches after the last sound up to the project's
// end are filled with the silence asset, each chunk on a track of its own
// held at volume 0.
//
// Threads: one user at a time (the scene's audio reconstruction queue, or an
// encode's audio creator); only the unique-ID counter has a lock of its own
// (m_idMutex, a leaf). Errors for the user are presented on the main thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/AVFConversion/AVFConvertedSegment.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Media/AudioMix.h"
#include "Platform/Media/Composition.h"

#include <QtCore/QList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

class BasicSegment;
class GroupSegment;

class QLXSHAREDEDITING_EXPORT AVFConverter : public std::enable_shared_from_this<AVFConverter>
{
public:
    struct BlankTrack
    {
        int trackID = 0;
        plat::MediaTimeRange insertionRange;
    };

    // Throws "NoMedia" for a null group.
    static std::shared_ptr<AVFConverter> converterWithMediaGroup(const std::shared_ptr<GroupSegment> &group);
    explicit AVFConverter(const std::shared_ptr<GroupSegment> &group);
    ~AVFConverter();
    AVFConverter(const AVFConverter &) = delete;
    AVFConverter &operator=(const AVFConverter &) = delete;

    std::shared_ptr<GroupSegment> mediaGroup() const { return m_mediaGroup.lock(); }

    // Brings the map in line with the group's audio-visual segments; true
    // when converted segments were added or removed. A group that does not
    // validate changes nothing (its error is presented). Throws "NoMedia"
    // once the group is gone.
    bool synchronizeSegmentsWithProject();
    // A new composition of the group's sound; null and *error when a track's
    // segment list cannot be made valid or silence cannot be placed.
    std::shared_ptr<plat::Composition> avComposition(plat::ErrorPtr *error = nullptr);
    // A new mix for the composition last built (built first when the
    // segments changed); null only when that build failed.
    std::shared_ptr<plat::AudioMix> audioMix(plat::ErrorPtr *error = nullptr);

    std::vector<AVFConvertedSegmentPtr> convertedSegments() const;
    AVFConvertedSegmentPtr findConvertedSegmentObjectFor(const std::shared_ptr<BasicSegment> &segment) const;
    int provideUniqueIDForObject();
    AVFConvertedTrackPtr trackHavingCompositionID(int trackID) const;
    // The converted track on the same composition track whose segment ends
    // latest at or before this track's segment starts.
    AVFConvertedTrackPtr findTrackPreviousInTimeTo(const AVFConvertedTrack &track) const;
    // True while the media group exists; otherwise false after `seconds`.
    bool waitForMediaGroup(int seconds) const;
    std::vector<BlankTrack> blankTracksAtEnd() const { return m_blankTracksAtEnd; }

    void insertBlankSegmentsInto(plat::Composition::Track &track) const;
    // Refuses an insertion that overlaps the track's segments; shortens the
    // source range to the asset track's range (with a warning). When that
    // cuts the range's front (sound that starts later in its movie than the
    // range), the insertion time moves on by as much, so the sound stays at
    // its own time.
    bool validateInsertionRangeAtTime(plat::MediaTime *time, plat::MediaTimeRange *sourceRange,
                                      const plat::MediaAssetTrack &assetTrack,
                                      const plat::Composition::Track &intoTrack, plat::ErrorPtr *error = nullptr) const;

    // Timeline operations over the converted segments' target ranges.
    plat::MediaTime findNextStartOrEndTimeFrom(const plat::MediaTime &time) const;
    QList<plat::MediaTimeRange> diceSegments() const;
    std::vector<AVFConvertedSegmentPtr> segmentsIntersectingWithTimeRange(const plat::MediaTimeRange &range) const;
    static bool timeRangeHasSomeDuration(const plat::MediaTimeRange &range);
    static std::vector<AVFConvertedSegmentPtr> sortSegmentsIntoZOrder(std::vector<AVFConvertedSegmentPtr> segments);

private:
    std::shared_ptr<plat::Composition> buildComposition(plat::ErrorPtr *error, int depth);
    // Project::presentError on the main thread.
    static void presentError(const plat::ErrorPtr &error);

    const std::weak_ptr<GroupSegment> m_mediaGroup;
    std::weak_ptr<GroupSegment> m_mediaGroupSnapshot;
    // Keys held strongly, by identity.
    std::map<const BasicSegment *, std::pair<std::shared_ptr<BasicSegment>, AVFConvertedSegmentPtr>>
        m_objectRelationships;
    std::vector<BlankTrack> m_blankTracksAtEnd;

    std::mutex m_idMutex;
    int m_lastUsedUniqueID = 1; // guarded by m_idMutex
};

using AVFConverterPtr = std::shared_ptr<AVFConverter>;
