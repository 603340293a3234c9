#include "Platform/Media/Composition.h"

#include "Platform/Foundation/Format.h"
#include "Platform/Media/ImageGenerator.h"

#include <algorithm>

namespace plat {

namespace {

ErrorPtr compositionError(qint64 code, const QString &message)
{
    QVariantMap userInfo;
    userInfo.insert(kLocalizedDescriptionKey, message);
    return Error::make(kPlatformErrorDomain, code, userInfo);
}

} // namespace

Composition::Track::Track(int trackID, MediaAssetTrack::MediaType mediaType)
    : m_trackID(trackID)
    , m_mediaType(mediaType)
{}

MediaTimeRange Composition::Track::timeRange() const
{
    if (m_segments.empty())
        return MediaTimeRange::invalid();
    return MediaTimeRange::makeFromTimeToTime(m_segments.front().targetRange.start(),
                                              m_segments.back().targetRange.end());
}

bool Composition::Track::insertTimeRange(const MediaTimeRange &range, const MediaAsset &asset,
                                         const MediaAssetTrack &track, const MediaTime &at, ErrorPtr *error)
{
    QString why;
    if (track.mediaType() != m_mediaType)
        why = QStringLiteral("the track is of another kind than the composition track");
    else if (!range.isValid() || range.isIndefinite() || range.isEmpty())
        why = QStringLiteral("the range is not a finite range of some duration");
    else if (track.timeRange().isValid() && !track.timeRange().isIndefinite()
             && !track.timeRange().containsTimeRange(range))
        why = format("the range lies outside the track's time range %@", track.timeRange().description());
    else if (!at.isNumeric())
        why = QStringLiteral("the insertion time is not a finite time");
    if (!why.isEmpty()) {
        fail(error,
             compositionError(kCannotInsert, format("Cannot insert %@ of track %@ of \"%@\": %@", range.description(),
                                                    QString::number(track.trackID()), asset.path(), why)));
        return false;
    }
    // Segments at or after the insertion point move later by the inserted
    // duration; one that spans the point is cut in two around the insertion.
    std::vector<Segment> placed;
    placed.reserve(m_segments.size() + 2);
    const MediaTime shift = range.duration();
    for (const Segment &segment : m_segments) {
        const MediaTimeRange target = segment.targetRange;
        if (target.end() <= at) {
            placed.push_back(segment);
        } else if (target.start() >= at) {
            Segment moved = segment;
            moved.targetRange.setStart(target.start() + shift);
            placed.push_back(moved);
        } else {
            const MediaTime before = at - target.start();
            Segment left = segment;
            left.sourceRange.setDuration(before);
            left.targetRange.setDuration(before);
            Segment right = segment;
            right.sourceRange = MediaTimeRange::makeFromTimeToTime(segment.sourceRange.start() + before,
                                                                   segment.sourceRange.end());
            right.targetRange = MediaTimeRange::makeFromTimeToTime(at + shift, target.end() + shift);
            placed.push_back(left);
            placed.push_back(right);
        }
    }
    placed.push_back(Segment {asset.path(), track.trackID(), range, MediaTimeRange(at, range.duration())});
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Segment &a, const Segment &b) { return a.targetRange.start() < b.targetRange.start(); });
    m_segments = std::move(placed);
    return true;
}

std::optional<Composition::Track::SourcePosition> Composition::Track::sourceAt(const MediaTime &time) const
{
    if (!time.isNumeric())
        return std::nullopt;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Segment &segment = m_segments[i];
        const bool last = i + 1 == m_segments.size();
        if (segment.targetRange.containsTime(time) || (last && time == segment.targetRange.end()))
            return SourcePosition {&segment, segment.sourceRange.start() + (time - segment.targetRange.start())};
    }
    return std::nullopt;
}

Composition::Track &Composition::addMutableTrack(MediaAssetTrack::MediaType mediaType, int preferredTrackID)
{
    int trackID = preferredTrackID;
    if (trackID == kInvalidTrackID || trackWithTrackID(trackID)) {
        trackID = 1;
        while (trackWithTrackID(trackID))
            ++trackID;
    }
    m_tracks.push_back(std::make_unique<Track>(trackID, mediaType));
    return *m_tracks.back();
}

const Composition::Track *Composition::trackWithTrackID(int trackID) const
{
    for (const auto &track : m_tracks) {
        if (track->trackID() == trackID)
            return track.get();
    }
    return nullptr;
}

MediaTime Composition::duration() const
{
    MediaTime latest = MediaTime::zero();
    for (const auto &track : m_tracks) {
        const MediaTimeRange range = track->timeRange();
        if (range.isValid() && range.end() > latest)
            latest = range.end();
    }
    return latest;
}

PixelBufferPtr Composition::copyImageAtTime(const MediaTime &time, ErrorPtr *error) const
{
    for (const auto &track : m_tracks) {
        if (track->mediaType() != MediaAssetTrack::MediaType::Video)
            continue;
        const auto position = track->sourceAt(time);
        if (!position)
            break;
        std::unique_ptr<ImageGenerator> generator = ImageGenerator::generatorForTrack(
            position->segment->sourcePath, position->segment->sourceTrackID, error);
        return generator ? generator->copyImageAtTime(position->sourceTime, nullptr, error) : nullptr;
    }
    fail(error,
         compositionError(kNoFrame, format("No video segment of the composition plays at %@", time.description())));
    return nullptr;
}

} // namespace plat
