#pragma once
// A movie described as pieces of other movies' tracks: each composition
// track plays segments, each a source range of one track of a file placed
// at a target range on the composition's timeline. Nothing is decoded when
// a composition is built; the image generator and players read its tracks
// and ranges (sourceAt() maps a composition time to a file, a track and a
// time in it).
//
// Inserting a range checks it against the source track: it must be a valid,
// non-empty range inside the track's time range (when the file tells that
// range), and the track must be of the composition track's kind. Inserting before existing segments moves
// them later by the inserted duration.
//
// A track's segment list may also hold empty segments (silence, or no
// picture) and segments played at another speed (a target range scaled away
// from its source range's duration). validateTrackSegments() checks the
// timing rules of a finished list: the first segment starts at zero, each
// next one where the previous ends, and every non-empty segment has a
// finite source range of some duration.
//
// Threads: built on one thread; once handed out as a CompositionPtr
// (const) it is read from any thread.
#include "PlatformMediaExport.h"

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/PlatformErrorCodes.h"
#include "Platform/Media/MediaAsset.h"
#include "Platform/Media/MediaAssetTrack.h"
#include "Platform/Media/MediaTime.h"
#include "Platform/Media/MediaTimeRange.h"
#include "Platform/Media/PixelBuffer.h"

#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

namespace plat {

class PLAT_MEDIA_EXPORT Composition
{
public:
    static constexpr qint64 kCannotInsert = PlatformErrorCode::kCompositionCannotInsert;
    static constexpr qint64 kNoFrame = PlatformErrorCode::kCompositionNoFrame;
    static constexpr qint64 kCannotScale = PlatformErrorCode::kCompositionCannotScale;
    static constexpr qint64 kInvalidSegments = PlatformErrorCode::kCompositionInvalidSegments;
    // A track identifier that lets the composition choose one.
    static constexpr int kInvalidTrackID = 0;

    struct Segment
    {
        QString sourcePath;
        int sourceTrackID = 0;
        MediaTimeRange sourceRange; // invalid for an empty segment
        MediaTimeRange targetRange;

        // An empty segment plays nothing over its target range.
        bool isEmpty() const { return sourcePath.isEmpty(); }
        QString description() const;
    };

    class PLAT_MEDIA_EXPORT Track
    {
    public:
        Track(int trackID, MediaAssetTrack::MediaType mediaType);
        int trackID() const { return m_trackID; }
        MediaAssetTrack::MediaType mediaType() const { return m_mediaType; }
        // In timeline order.
        const std::vector<Segment> &segments() const { return m_segments; }
        // From the first segment's start to the last one's end; invalid when empty.
        MediaTimeRange timeRange() const;

        // Places `range` of the asset's track at `at` on the timeline;
        // false and *error (kCannotInsert) for an invalid or empty range,
        // one outside the track's time range, a track of another kind or an
        // invalid time.
        bool insertTimeRange(const MediaTimeRange &range, const MediaAsset &asset, const MediaAssetTrack &track,
                             const MediaTime &at, ErrorPtr *error = nullptr);
        // Places an empty segment over the range, moving later segments as
        // an insertion does; false and *error (kCannotInsert) for a range
        // that is not finite and of some duration.
        bool insertEmptyTimeRange(const MediaTimeRange &range, ErrorPtr *error = nullptr);
        // Places `range` of the asset's track at `at` where nothing plays
        // yet, moving nothing; false and *error (kCannotInsert) as for an
        // insertion, and when a segment plays there.
        bool placeTimeRange(const MediaTimeRange &range, const MediaAsset &asset, const MediaAssetTrack &track,
                            const MediaTime &at, ErrorPtr *error = nullptr);
        // Places an empty segment over a stretch where nothing plays yet,
        // moving nothing; false and *error (kCannotInsert) for a range that
        // is not finite and of some duration or that meets a segment.
        bool addEmptySegment(const MediaTimeRange &range, ErrorPtr *error = nullptr);
        // Stretches or squeezes what plays over the range to last `duration`
        // (segments crossing the range's edges are cut there first), moving
        // later segments by the difference; source ranges are unchanged, so
        // the scaled part plays at source duration / target duration speed.
        // False and *error (kCannotScale) for a range or duration that is not
        // finite and of some length.
        bool scaleTimeRange(const MediaTimeRange &range, const MediaTime &duration, ErrorPtr *error = nullptr);
        // Checks the timing rules above; false and *error (kInvalidSegments)
        // naming the first segment that breaks them.
        bool validateTrackSegments(ErrorPtr *error = nullptr) const;
        static bool validateTrackSegments(const std::vector<Segment> &segments, ErrorPtr *error = nullptr);
        // "<Track 3 audio, 2 segments>"
        QString description() const;

        // The segment playing at the time and the source time there; the end
        // of the last segment counts as inside it. Empty between segments, in
        // empty segments and outside the track.
        struct SourcePosition
        {
            const Segment *segment = nullptr;
            MediaTime sourceTime;
        };
        std::optional<SourcePosition> sourceAt(const MediaTime &time) const;

    private:
        // Empty when the range of the track can be inserted at the time.
        QString whyNotInsertable(const MediaTimeRange &range, const MediaAssetTrack &track, const MediaTime &at) const;
        // Cuts the segment spanning `at` in two there (nothing when none does).
        void splitAt(const MediaTime &at);
        void placeShifted(const Segment &inserted, const MediaTime &at);

        int m_trackID;
        MediaAssetTrack::MediaType m_mediaType;
        std::vector<Segment> m_segments;
    };

    Composition() = default;
    Composition(const Composition &) = delete;
    Composition &operator=(const Composition &) = delete;

    // A new empty track of the kind; the preferred identifier when it is
    // free and not kInvalidTrackID, otherwise the next free one from 1.
    Track &addMutableTrack(MediaAssetTrack::MediaType mediaType, int preferredTrackID = kInvalidTrackID);
    const std::vector<std::unique_ptr<Track>> &tracks() const { return m_tracks; }
    const Track *trackWithTrackID(int trackID) const;
    // The end of the latest track; zero for an empty composition.
    MediaTime duration() const;

    // The picture of the first video track at the time, decoded from the
    // file its segment plays (the frame shown then, as ImageGenerator
    // chooses it); null and *error (kNoFrame or the decoder's error) when
    // no video segment plays then or nothing can be decoded.
    PixelBufferPtr copyImageAtTime(const MediaTime &time, ErrorPtr *error = nullptr) const;

    // "<Composition: 2 tracks, duration 12.000s>"
    QString description() const;

private:
    std::vector<std::unique_ptr<Track>> m_tracks;
};

using CompositionPtr = std::shared_ptr<const Composition>;

} // namespace plat
