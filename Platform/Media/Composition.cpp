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

QString Composition::Track::whyNotInsertable(const MediaTimeRange &range, const MediaAssetTrack &track,
                                             const MediaTime &at) const
{
    if (track.mediaType() != m_mediaType)
        return QStringLiteral("the track is of another kind than the composition track");
    if (!range.isValid() || range.isIndefinite() || range.isEmpty())
        return QStringLiteral("the range is not a finite range of some duration");
    if (track.timeRange().isValid() && !track.timeRange().isIndefinite() && !track.timeRange().containsTimeRange(range))
        return format("the range lies outside the track's time range %@", track.timeRange().description());
    if (!at.isNumeric())
        return QStringLiteral("the insertion time is not a finite time");
    return {};
}

bool Composition::Track::insertTimeRange(const MediaTimeRange &range, const MediaAsset &asset,
                                         const MediaAssetTrack &track, const MediaTime &at, ErrorPtr *error)
{
    const QString why = whyNotInsertable(range, track, at);
    if (!why.isEmpty()) {
        fail(error,
             compositionError(kCannotInsert, format("Cannot insert %@ of track %@ of \"%@\": %@", range.description(),
                                                    QString::number(track.trackID()), asset.path(), why)));
        return false;
    }
    placeShifted(Segment {asset.path(), track.trackID(), range, MediaTimeRange(at, range.duration())}, at);
    return true;
}

bool Composition::Track::placeTimeRange(const MediaTimeRange &range, const MediaAsset &asset,
                                        const MediaAssetTrack &track, const MediaTime &at, ErrorPtr *error)
{
    QString why = whyNotInsertable(range, track, at);
    const MediaTimeRange target(at, range.duration());
    if (why.isEmpty() && std::any_of(m_segments.begin(), m_segments.end(), [&](const Segment &segment) {
            const MediaTimeRange overlap = segment.targetRange.intersectionWith(target);
            return overlap.isValid() && !overlap.isEmpty();
        }))
        why = QStringLiteral("something plays there already");
    if (!why.isEmpty()) {
        fail(error,
             compositionError(kCannotInsert, format("Cannot place %@ of track %@ of \"%@\": %@", range.description(),
                                                    QString::number(track.trackID()), asset.path(), why)));
        return false;
    }
    m_segments.push_back(Segment {asset.path(), track.trackID(), range, target});
    std::stable_sort(m_segments.begin(), m_segments.end(),
                     [](const Segment &a, const Segment &b) { return a.targetRange.start() < b.targetRange.start(); });
    return true;
}

void Composition::Track::splitAt(const MediaTime &at)
{
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Segment segment = m_segments[i];
        const MediaTimeRange target = segment.targetRange;
        if (!(target.start() < at && at < target.end()))
            continue;
        const MediaTime before = at - target.start();
        Segment left = segment;
        Segment right = segment;
        left.targetRange.setDuration(before);
        right.targetRange = MediaTimeRange::makeFromTimeToTime(at, target.end());
        if (!segment.isEmpty()) {
            // The source is cut at the same fraction of the segment (equal
            // for an unscaled one).
            const MediaTime sourceBefore = MediaTimeRange::mapDuration(before, target, segment.sourceRange);
            left.sourceRange.setDuration(sourceBefore);
            right.sourceRange = MediaTimeRange::makeFromTimeToTime(segment.sourceRange.start() + sourceBefore,
                                                                   segment.sourceRange.end());
        }
        m_segments[i] = left;
        m_segments.insert(m_segments.begin() + static_cast<std::ptrdiff_t>(i) + 1, right);
        return;
    }
}

void Composition::Track::placeShifted(const Segment &inserted, const MediaTime &at)
{
    // Segments at or after the insertion point move later by the inserted
    // duration; one that spans the point is cut in two around the insertion.
    splitAt(at);
    const MediaTime shift = inserted.targetRange.duration();
    for (Segment &segment : m_segments) {
        if (segment.targetRange.start() >= at)
            segment.targetRange.setStart(segment.targetRange.start() + shift);
    }
    m_segments.push_back(inserted);
    std::stable_sort(m_segments.begin(), m_segments.end(),
                     [](const Segment &a, const Segment &b) { return a.targetRange.start() < b.targetRange.start(); });
}

bool Composition::Track::insertEmptyTimeRange(const MediaTimeRange &range, ErrorPtr *error)
{
    if (!range.isValid() || range.isIndefinite() || range.isEmpty() || !range.start().isNumeric()
        || !range.duration().isNumeric()) {
        fail(error, compositionError(kCannotInsert, format("Cannot insert the empty range %@: it is not a finite "
                                                           "range of some duration",
                                                           range.description())));
        return false;
    }
    placeShifted(Segment {QString(), 0, MediaTimeRange::invalid(), range}, range.start());
    return true;
}

bool Composition::Track::addEmptySegment(const MediaTimeRange &range, ErrorPtr *error)
{
    const bool finite = range.isValid() && !range.isIndefinite() && !range.isEmpty() && range.start().isNumeric()
                        && range.duration().isNumeric();
    const bool meets = finite && std::any_of(m_segments.begin(), m_segments.end(), [&](const Segment &segment) {
                           const MediaTimeRange overlap = segment.targetRange.intersectionWith(range);
                           return overlap.isValid() && !overlap.isEmpty();
                       });
    if (!finite || meets) {
        fail(error,
             compositionError(kCannotInsert, format("Cannot place an empty segment over %@: %@", range.description(),
                                                    finite ? QStringLiteral("something plays there")
                                                           : QStringLiteral("it is not a finite range of "
                                                                            "some duration"))));
        return false;
    }
    m_segments.push_back(Segment {QString(), 0, MediaTimeRange::invalid(), range});
    std::stable_sort(m_segments.begin(), m_segments.end(),
                     [](const Segment &a, const Segment &b) { return a.targetRange.start() < b.targetRange.start(); });
    return true;
}

bool Composition::Track::scaleTimeRange(const MediaTimeRange &range, const MediaTime &duration, ErrorPtr *error)
{
    if (!range.isValid() || range.isIndefinite() || range.isEmpty() || !range.start().isNumeric()
        || !range.duration().isNumeric() || !duration.isNumeric() || duration <= MediaTime::zero()) {
        fail(error, compositionError(kCannotScale, format("Cannot scale %@ to %@: both must be finite and of some "
                                                          "length",
                                                          range.description(), duration.description())));
        return false;
    }
    splitAt(range.start());
    splitAt(range.end());
    const MediaTime end = range.end();
    const MediaTime shift = duration - range.duration();
    for (Segment &segment : m_segments) {
        MediaTimeRange &target = segment.targetRange;
        if (target.start() >= end) {
            target.setStart(target.start() + shift);
        } else if (target.start() >= range.start()) {
            const MediaTime newStart = MediaTimeRange::mapTime(target.start(), range,
                                                               MediaTimeRange(range.start(), duration));
            const MediaTime newEnd = MediaTimeRange::mapTime(target.end(), range,
                                                             MediaTimeRange(range.start(), duration));
            target = MediaTimeRange::makeFromTimeToTime(newStart, newEnd);
        }
    }
    return true;
}

bool Composition::Track::validateTrackSegments(ErrorPtr *error) const
{
    return validateTrackSegments(m_segments, error);
}

bool Composition::Track::validateTrackSegments(const std::vector<Segment> &segments, ErrorPtr *error)
{
    MediaTime expectedStart = MediaTime::zero();
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment &segment = segments[i];
        QString why;
        const MediaTimeRange &target = segment.targetRange;
        if (!target.isValid() || target.isIndefinite() || !target.start().isNumeric() || !target.duration().isNumeric())
            why = QStringLiteral("its target range is not finite");
        else if (target.start() != expectedStart)
            why = format("it starts at %@ instead of %@", target.start().description(), expectedStart.description());
        else if (!segment.isEmpty()
                 && (!segment.sourceRange.isValid() || segment.sourceRange.isEmpty()
                     || !segment.sourceRange.start().isNumeric() || !segment.sourceRange.duration().isNumeric()))
            why = QStringLiteral("its source range is not finite and of some duration");
        if (!why.isEmpty()) {
            fail(error, compositionError(kInvalidSegments, format("Segment %@ (%@) breaks the timing rules: %@",
                                                                  QString::number(i), segment.description(), why)));
            return false;
        }
        expectedStart = target.end();
    }
    return true;
}

QString Composition::Segment::description() const
{
    if (isEmpty())
        return format("<empty %@>", targetRange.description());
    return format("<%@ track %@ %@ -> %@>", sourcePath, QString::number(sourceTrackID), sourceRange.description(),
                  targetRange.description());
}

QString Composition::Track::description() const
{
    const char *kind = m_mediaType == MediaAssetTrack::MediaType::Audio   ? "audio"
                       : m_mediaType == MediaAssetTrack::MediaType::Video ? "video"
                                                                          : "other";
    return format("<Track %@ %@, %@ segments>", QString::number(m_trackID), QString::fromLatin1(kind),
                  QString::number(m_segments.size()));
}

QString Composition::description() const
{
    return format("<Composition: %@ tracks, duration %@>", QString::number(m_tracks.size()), duration().description());
}

std::optional<Composition::Track::SourcePosition> Composition::Track::sourceAt(const MediaTime &time) const
{
    if (!time.isNumeric())
        return std::nullopt;
    for (std::size_t i = 0; i < m_segments.size(); ++i) {
        const Segment &segment = m_segments[i];
        const bool last = i + 1 == m_segments.size();
        if (segment.targetRange.containsTime(time) || (last && time == segment.targetRange.end())) {
            if (segment.isEmpty())
                return std::nullopt;
            // Scaled segments play their source range over their target range.
            return SourcePosition {&segment, MediaTimeRange::mapTime(time, segment.targetRange, segment.sourceRange)};
        }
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
