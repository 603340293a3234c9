#include "QLXSharedEditing/Source/AVFConversion/AVFConverter.h"

#include "QLXSharedEditing/Source/AVFConversion/AVFCompositionUtilities.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/Asset.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"

#include "QLXShared/Source/Foundation/Serializer.h"
#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ObjectDeallocation/ObjectDeallocationManager.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Format.h"

#include <QtCore/QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <set>

namespace {

QString mediaTypeName(plat::MediaAssetTrack::MediaType type)
{
    switch (type) {
    case plat::MediaAssetTrack::MediaType::Audio: return QStringLiteral("soun");
    case plat::MediaAssetTrack::MediaType::Video: return QStringLiteral("vide");
    default: return QStringLiteral("othr");
    }
}

// The group's direct members that are asset segments, in order.
std::vector<std::shared_ptr<BasicSegment>> assetSegmentsOf(const GroupSegment &group)
{
    std::vector<std::shared_ptr<BasicSegment>> found;
    for (const auto &segment : group.segments()) {
        if (auto asset = std::dynamic_pointer_cast<AssetSegment>(segment))
            found.push_back(asset);
    }
    return found;
}

// The segments with every gap before and between them filled by an empty
// segment: a list fit for the timing check while the track is being filled.
std::vector<plat::Composition::Segment> withGapsFilled(const std::vector<plat::Composition::Segment> &segments)
{
    std::vector<plat::Composition::Segment> filled;
    plat::MediaTime cursor = plat::MediaTime::zero();
    for (const auto &segment : segments) {
        if (cursor < segment.targetRange.start())
            filled.push_back({QString(), 0, plat::MediaTimeRange::invalid(),
                              plat::MediaTimeRange::makeFromTimeToTime(cursor, segment.targetRange.start())});
        filled.push_back(segment);
        cursor = segment.targetRange.end();
    }
    return filled;
}

QString segmentsText(const std::vector<plat::Composition::Segment> &segments)
{
    QStringList texts;
    for (const auto &segment : segments)
        texts.append(segment.description());
    return texts.join(QStringLiteral(", "));
}

} // namespace

std::shared_ptr<AVFConverter> AVFConverter::converterWithMediaGroup(const std::shared_ptr<GroupSegment> &group)
{
    if (!group)
        throw plat::Exception(QStringLiteral("NoMedia"), QStringLiteral("Cannot construct a mix with no media group"));
    auto converter = std::make_shared<AVFConverter>(group);
    ObjectDeallocationManager::trackObject(converter);
    return converter;
}

AVFConverter::AVFConverter(const std::shared_ptr<GroupSegment> &group)
    : m_mediaGroup(group)
{
    if (!group)
        throw plat::Exception(QStringLiteral("NoMedia"), QStringLiteral("Cannot construct a mix with no media group"));
}

AVFConverter::~AVFConverter()
{
    m_objectRelationships.clear();
    QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagVerbose, kQLXLogAsync, "%@ deallocated",
                 QStringLiteral("AVFConverter"));
}

void AVFConverter::presentError(const plat::ErrorPtr &error)
{
    Serializer::dispatchOnMainIfRequired([error] { Project::presentError(error); });
}

int AVFConverter::provideUniqueIDForObject()
{
    std::lock_guard lock(m_idMutex);
    return m_lastUsedUniqueID++;
}

bool AVFConverter::synchronizeSegmentsWithProject()
{
    const auto group = m_mediaGroup.lock();
    if (!group)
        throw plat::Exception(QStringLiteral("NoMedia"), QStringLiteral("No media group defined - cannot create mix"));
    plat::ErrorPtr error;
    if (!group->validate(&error)) {
        presentError(error);
        return false;
    }
    m_mediaGroupSnapshot = group;
    std::set<const BasicSegment *> removals;
    for (const auto &entry : m_objectRelationships)
        removals.insert(entry.first);
    bool added = false;
    const auto self = shared_from_this();
    group->iterateSegmentsRecursively(
        [&](const std::shared_ptr<GroupSegment> &, const GroupSegment::SegmentPtr &member) {
            const auto segment = std::dynamic_pointer_cast<AudioVisualSegment>(member);
            if (!segment)
                return true;
            if (m_objectRelationships.count(segment.get())) {
                removals.erase(segment.get());
                return true;
            }
            m_objectRelationships[segment.get()] = {segment, AVFConvertedSegment::convertedSegmentFor(segment, self)};
            added = true;
            return true;
        });
    for (const BasicSegment *removed : removals)
        m_objectRelationships.erase(removed);
    return added || !removals.empty();
}

std::vector<AVFConvertedSegmentPtr> AVFConverter::convertedSegments() const
{
    std::vector<AVFConvertedSegmentPtr> converted;
    const auto snapshot = m_mediaGroupSnapshot.lock();
    if (!snapshot)
        return converted;
    for (const auto &segment : assetSegmentsOf(*snapshot)) {
        const auto found = m_objectRelationships.find(segment.get());
        if (found != m_objectRelationships.end())
            converted.push_back(found->second.second);
    }
    return converted;
}

AVFConvertedSegmentPtr AVFConverter::findConvertedSegmentObjectFor(const std::shared_ptr<BasicSegment> &segment) const
{
    const auto found = m_objectRelationships.find(segment.get());
    return found == m_objectRelationships.end() ? nullptr : found->second.second;
}

AVFConvertedTrackPtr AVFConverter::trackHavingCompositionID(int trackID) const
{
    for (const auto &segment : convertedSegments()) {
        if (auto track = segment->trackHavingCompositionID(trackID))
            return track;
    }
    return nullptr;
}

AVFConvertedTrackPtr AVFConverter::findTrackPreviousInTimeTo(const AVFConvertedTrack &track) const
{
    const auto ownSegment = track.convertedSegment();
    if (!ownSegment)
        return nullptr;
    const plat::MediaTime start = ownSegment->targetTimeRange().start();
    AVFConvertedTrackPtr best;
    plat::MediaTime bestEnd;
    for (const auto &segment : convertedSegments()) {
        if (segment == ownSegment)
            continue;
        const plat::MediaTime end = segment->targetTimeRange().end();
        if (!end.isNumeric() || end > start)
            continue;
        for (const auto &candidate : segment->convertedTracks()) {
            if (candidate->idWithinComposition() != track.idWithinComposition())
                continue;
            if (!best || end >= bestEnd) {
                best = candidate;
                bestEnd = end;
            }
        }
    }
    return best;
}

bool AVFConverter::waitForMediaGroup(int seconds) const
{
    if (m_mediaGroup.lock())
        return true;
    // The group is given at creation; once it has gone it does not return,
    // so the wait only keeps the caller's time-out.
    std::mutex mutex;
    std::condition_variable never;
    std::unique_lock lock(mutex);
    never.wait_for(lock, std::chrono::seconds(std::max(seconds, 0)), [this] { return !m_mediaGroup.expired(); });
    return !m_mediaGroup.expired();
}

std::shared_ptr<plat::Composition> AVFConverter::avComposition(plat::ErrorPtr *error)
{
    return buildComposition(error, 0);
}

std::shared_ptr<plat::Composition> AVFConverter::buildComposition(plat::ErrorPtr *error, int depth)
{
    auto composition = std::make_shared<plat::Composition>();
    m_blankTracksAtEnd.clear();
    // A change found by the synchronisation starts the build again; the
    // second synchronisation normally finds nothing, and a third round is
    // never needed for one state of the group.
    if (synchronizeSegmentsWithProject() && depth < 2) {
        auto rebuilt = buildComposition(error, depth + 1);
        if (!rebuilt)
            QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagInfo, kQLXLogAsync, "Unexpected");
        return rebuilt;
    }
    const auto group = m_mediaGroup.lock();
    if (!group)
        throw plat::Exception(QStringLiteral("NoMedia"), QStringLiteral("No media group defined - cannot create mix"));

    plat::ErrorPtr silenceError;
    const auto silence = GroupSegment::silenceAsset(&silenceError);
    const auto silenceMovie = silence ? silence->avasset() : nullptr;
    if (!silenceMovie || silenceMovie->tracks().empty())
        throw plat::Exception(QStringLiteral("StateError"),
                              QStringLiteral("Project error. The special 'silence' audio object has no tracks."));
    const plat::MediaAssetTrackPtr silenceTrack = silenceMovie->tracks().front();
    plat::MediaTime latestAudioEnd = plat::MediaTime::zero();

    int counter = 0;
    for (const auto &converted : convertedSegments()) {
        ++counter;
        const auto segment = converted->segment();
        const auto asset = converted->asset();
        const auto movie = asset ? asset->avasset() : nullptr;
        const plat::MediaTimeRange target = converted->targetTimeRange();
        QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagInfo, kQLXLogAsync,
                     "Inserting segment %@(%i), id: %d at %@ (%@)", segment ? segment->name() : QString(), counter,
                     converted->uniqueID(), StringCMTimeAdditions::niceStringForCMTimeRange(target),
                     asset ? asset->relativePath() : QString());
        converted->resetConvertedTracks();
        if (!segment || !movie)
            continue;
        std::vector<plat::MediaAssetTrackPtr> tracks = movie->tracks();
        if (const auto multiple = std::dynamic_pointer_cast<MultipleTrackSegment>(segment))
            tracks = multiple->audioAVAssetTracks();
        for (const auto &assetTrack : tracks) {
            if (!assetTrack)
                continue;
            const auto convertedTrack = converted->addNewConvertedTrackFor(assetTrack);
            QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagVerbose, kQLXLogAsync, "  Considering %@ track with ID %d",
                         mediaTypeName(assetTrack->mediaType()), assetTrack->trackID());
            if (assetTrack->mediaType() != plat::MediaAssetTrack::MediaType::Audio)
                continue;
            if (target.isValid() && target.duration() == plat::MediaTime::zero())
                continue;
            plat::Composition::Track &compositionTrack = AVFCompositionUtilities::findOrCreateSuitableTrackFor(
                *composition, *converted, assetTrack->mediaType());
            convertedTrack->setIdWithinComposition(compositionTrack.trackID());
            QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagInfo, kQLXLogAsync,
                         "  Inserting %@ segment into track with cID %d", mediaTypeName(assetTrack->mediaType()),
                         compositionTrack.trackID());

            plat::MediaTime insertionTime = target.start();
            plat::MediaTimeRange sourceRange = converted->sourceTimeRange();
            const plat::MediaTimeRange sourceBeforeValidation = sourceRange;
            QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagInfo, kQLXLogAsync,
                         "Inserting %@ from segment %@ of track %@ at target %@",
                         StringCMTimeAdditions::niceStringForCMTimeRange(sourceRange), converted->description(),
                         QString::number(assetTrack->trackID()),
                         StringCMTimeAdditions::niceStringForCMTime(insertionTime));
            plat::ErrorPtr validationError;
            if (!validateInsertionRangeAtTime(&insertionTime, &sourceRange, *assetTrack, compositionTrack,
                                              &validationError)) {
                QLXLog(kQLXLogFlagError, kQLXLogAsync,
                       "Unable to insert %@ into %@. It didn't pass validation. Error: %@", converted->description(),
                       compositionTrack.description(),
                       validationError ? validationError->localizedDescription() : QString());
                continue;
            }
            plat::ErrorPtr insertError;
            // Placed at its own time: sound inserted earlier but later in time
            // stays where it is.
            if (!compositionTrack.placeTimeRange(sourceRange, *movie, *assetTrack, insertionTime, &insertError)) {
                if (error)
                    *error = insertError;
                QLXLog(kQLXLogFlagError, kQLXLogAsync, "Failed to add %@ at time %@. Error: %@",
                       converted->description(), StringCMTimeAdditions::niceStringForCMTime(insertionTime),
                       insertError ? insertError->localizedDescription() : QString());
                continue;
            }
            plat::ErrorPtr checkError;
            if (!plat::Composition::Track::validateTrackSegments(withGapsFilled(compositionTrack.segments()),
                                                                 &checkError))
                QLXLog(kQLXLogFlagError, kQLXLogAsync,
                       "Failed to verify compTrack segments when trying to add %@ at time %@. Segs: %@, with error: %@",
                       converted->description(), StringCMTimeAdditions::niceStringForCMTime(insertionTime),
                       segmentsText(compositionTrack.segments()),
                       checkError ? checkError->localizedDescription() : QString());
            // A segment played at another speed than it was recorded.
            if (sourceBeforeValidation.duration() != target.duration()) {
                plat::ErrorPtr scaleError;
                if (!compositionTrack.scaleTimeRange(plat::MediaTimeRange(insertionTime, sourceRange.duration()),
                                                     target.duration(), &scaleError))
                    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Failed to scale %@ to %@: %@", converted->description(),
                           StringCMTimeAdditions::niceStringForCMTime(target.duration()),
                           scaleError ? scaleError->localizedDescription() : QString());
            }
            const plat::MediaTime audioEnd = insertionTime + sourceRange.duration();
            if (audioEnd > latestAudioEnd)
                latestAudioEnd = audioEnd;
        }
    }

    for (const auto &track : composition->tracks()) {
        QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagInfo, kQLXLogAsync, "Verifying track : %@",
                     track->description());
        insertBlankSegmentsInto(*track);
        plat::ErrorPtr checkError;
        if (!track->validateTrackSegments(&checkError)) {
            const bool hasEmpty = std::any_of(track->segments().begin(), track->segments().end(),
                                              [](const plat::Composition::Segment &s) { return s.isEmpty(); });
            if (hasEmpty)
                continue;
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Failed to verify the track segments: %@, with error: %@",
                   segmentsText(track->segments()), checkError ? checkError->localizedDescription() : QString());
            if (error)
                *error = checkError;
            return nullptr;
        }
    }

    // Silence from the last sound to the project's end, a chunk per track.
    const plat::MediaTime groupDuration = group->durationOfSegments();
    const plat::MediaTimeRange tail = plat::MediaTimeRange::makeFromTimeToTime(latestAudioEnd, groupDuration);
    if (tail.isValid() && groupDuration.isNumeric()) {
        plat::MediaTime remaining = tail.duration();
        plat::MediaTime cursor = tail.start();
        const plat::MediaTime silenceDuration = silenceTrack->timeRange().duration();
        if (!silenceDuration.isNumeric() || silenceDuration <= plat::MediaTime::zero()) {
            ErrorDomain::setError(error, "The silence asset has no duration");
            return nullptr;
        }
        plat::MediaTime chunk = plat::MediaTime::minimum(silenceDuration, remaining);
        while (tail.containsTime(cursor) && remaining > plat::MediaTime::zero()) {
            plat::Composition::Track &track = composition->addMutableTrack(plat::MediaAssetTrack::MediaType::Audio, 0);
            if (!track.insertTimeRange(plat::MediaTimeRange(plat::MediaTime::zero(), chunk), *silenceMovie,
                                       *silenceTrack, cursor, error))
                return nullptr;
            m_blankTracksAtEnd.push_back({track.trackID(), plat::MediaTimeRange(cursor, chunk)});
            cursor = cursor + chunk;
            remaining = remaining - chunk;
            chunk = plat::MediaTime::minimum(silenceDuration, remaining);
        }
    }
    return composition;
}

std::shared_ptr<plat::AudioMix> AVFConverter::audioMix(plat::ErrorPtr *error)
{
    AVFMixDictionary dictionary;
    auto mix = std::make_shared<plat::AudioMix>();
    if (synchronizeSegmentsWithProject()) {
        if (!avComposition(error))
            return nullptr;
    }
    for (const auto &converted : convertedSegments()) {
        if (converted->shouldPerformEffectInterpolationForRange(converted->targetTimeRange()))
            converted->addVolumeEffectsTo(dictionary);
        else
            converted->backfillAudioVolumesAddingTo(dictionary);
    }
    for (const auto &[trackID, parameters] : dictionary) {
        (void)trackID;
        mix->inputParameters.push_back(*parameters);
    }
    for (const BlankTrack &blank : m_blankTracksAtEnd) {
        if (!blank.insertionRange.isValid())
            continue;
        plat::AudioMixInputParameters parameters(blank.trackID);
        parameters.setVolumeRamp(0.0f, 0.0f, blank.insertionRange);
        mix->inputParameters.push_back(parameters);
    }
    return mix;
}

void AVFConverter::insertBlankSegmentsInto(plat::Composition::Track &track) const
{
    std::vector<plat::Composition::Segment> sorted = track.segments();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.targetRange.start() < b.targetRange.start(); });
    plat::MediaTime cursor = plat::MediaTime::zero();
    for (const auto &segment : sorted) {
        if (cursor < segment.targetRange.start()) {
            const auto gap = plat::MediaTimeRange::makeFromTimeToTime(cursor, segment.targetRange.start());
            if (track.addEmptySegment(gap))
                QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagInfo, kQLXLogAsync,
                             "Inserted empty range %@ into track %d",
                             StringCMTimeAdditions::niceStringForCMTimeRange(gap), track.trackID());
        }
        cursor = segment.targetRange.end();
    }
}

bool AVFConverter::validateInsertionRangeAtTime(plat::MediaTime *time, plat::MediaTimeRange *sourceRange,
                                                const plat::MediaAssetTrack &assetTrack,
                                                const plat::Composition::Track &intoTrack, plat::ErrorPtr *error) const
{
    if (!time || !time->isValid())
        return ErrorDomain::setError(
                   error,
                   "No intendedTargetTime - can't validate insertion of segment into the AVMutableCompositionTrack")
               && false;
    if (!sourceRange || !sourceRange->isValid())
        return ErrorDomain::setError(
                   error, "No source range - can't validate insertion of segment into the AVMutableCompositionTrack")
               && false;
    const plat::MediaTimeRange insertion(*time, sourceRange->duration());
    for (const auto &segment : intoTrack.segments()) {
        const plat::MediaTimeRange overlap = segment.targetRange.intersectionWith(insertion);
        if (overlap.isValid() && overlap.duration() != plat::MediaTime::zero())
            return ErrorDomain::setError(error, "New segment %@ of %@ overlaps existing segment %@",
                                         StringCMTimeAdditions::niceStringForCMTimeRange(insertion),
                                         QString::number(assetTrack.trackID()),
                                         StringCMTimeAdditions::niceStringForCMTimeRange(segment.targetRange))
                   && false;
    }
    const plat::MediaTimeRange available = assetTrack.timeRange();
    if (available.isValid() && !available.isIndefinite()) {
        const plat::MediaTimeRange clipped = sourceRange->intersectionWith(available);
        if (!(clipped == *sourceRange)) {
            QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagWarning, kQLXLogAsync,
                         "Source range %@ doesn't exist (entirely) in the asset timeRange of %@. We have clipped it to "
                         "be %@",
                         StringCMTimeAdditions::niceStringForCMTimeRange(*sourceRange, 7),
                         StringCMTimeAdditions::niceStringForCMTimeRange(available, 7),
                         StringCMTimeAdditions::niceStringForCMTimeRange(clipped, 7));
            if (clipped.isValid() && clipped.start() > sourceRange->start())
                *time = *time + (clipped.start() - sourceRange->start());
            *sourceRange = clipped;
        }
    }
    return true;
}

plat::MediaTime AVFConverter::findNextStartOrEndTimeFrom(const plat::MediaTime &time) const
{
    plat::MediaTime best = plat::MediaTime::positiveInfinity();
    for (const auto &segment : convertedSegments())
        best = segment->findNextStartOrEndTimeFrom(time, best);
    return best;
}

QList<plat::MediaTimeRange> AVFConverter::diceSegments() const
{
    QList<plat::MediaTimeRange> ranges;
    plat::MediaTime cursor = plat::MediaTime::zero();
    plat::MediaTime next = findNextStartOrEndTimeFrom(cursor);
    while (next.isNumeric() && next > cursor) {
        const auto range = plat::MediaTimeRange::makeFromTimeToTime(cursor, next);
        ranges.append(range);
        QLXLogInArea(kLoggingAVFConversion, kQLXLogFlagVerbose, kQLXLogAsync, "Added time %@",
                     StringCMTimeAdditions::niceStringForCMTimeRange(range));
        cursor = next;
        next = findNextStartOrEndTimeFrom(cursor);
    }
    return ranges;
}

bool AVFConverter::timeRangeHasSomeDuration(const plat::MediaTimeRange &range) { return range.duration().value() > 0; }

std::vector<AVFConvertedSegmentPtr> AVFConverter::segmentsIntersectingWithTimeRange(
    const plat::MediaTimeRange &range) const
{
    std::vector<AVFConvertedSegmentPtr> found;
    for (const auto &segment : convertedSegments()) {
        if (timeRangeHasSomeDuration(segment->targetTimeRange().intersectionWith(range)))
            found.push_back(segment);
    }
    return found;
}

std::vector<AVFConvertedSegmentPtr> AVFConverter::sortSegmentsIntoZOrder(std::vector<AVFConvertedSegmentPtr> segments)
{
    auto zOrderOf = [](const AVFConvertedSegmentPtr &converted) {
        const auto segment = converted ? converted->segment() : nullptr;
        return segment ? segment->zOrder() : 0;
    };
    std::stable_sort(segments.begin(), segments.end(),
                     [&](const auto &a, const auto &b) { return zOrderOf(a) < zOrderOf(b); });
    return segments;
}
