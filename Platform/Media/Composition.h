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
    // A track identifier that lets the composition choose one.
    static constexpr int kInvalidTrackID = 0;

    struct Segment
    {
        QString sourcePath;
        int sourceTrackID = 0;
        MediaTimeRange sourceRange;
        MediaTimeRange targetRange;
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

        // The segment playing at the time and the source time there; the end
        // of the last segment counts as inside it. Empty between segments and
        // outside the track.
        struct SourcePosition
        {
            const Segment *segment = nullptr;
            MediaTime sourceTime;
        };
        std::optional<SourcePosition> sourceAt(const MediaTime &time) const;

    private:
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

private:
    std::vector<std::unique_ptr<Track>> m_tracks;
};

using CompositionPtr = std::shared_ptr<const Composition>;

} // namespace plat
