// Camera segments, the largest picture segments, and the promotion of a
// screen recording's multiple-track segments to screencast segments when an
// old archive is upgraded.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/AssetManager/AssetManager.h"
#include "QLXSharedEditing/Source/AssetManager/Assets/ScreencastAsset.h"
#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/AudioVisualSegment.h"
#include "QLXSharedEditing/Source/Model/MultipleTrackSegment.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Model/ScreencastSegment.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "QLXSharedModern/Error/ErrorDomain.h"
#include "QLXSharedModern/ZephroGeometry/ZephroSize.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>

namespace {

bool representsTrack(const GroupSegment::SegmentPtr &segment, const QString &name)
{
    const auto media = std::dynamic_pointer_cast<MultipleTrackSegment>(segment);
    return media && media->isRepresentingTrackWithName(name);
}

// Of the candidates, the one whose area beats the widest and tallest seen so far.
template <class T> std::shared_ptr<T> largestOf(const std::vector<std::shared_ptr<T>> &candidates)
{
    std::shared_ptr<T> largest;
    QSizeF reference(0, 0);
    for (const auto &candidate : candidates) {
        const auto size = candidate->size();
        const QSizeF points = size ? size->sizeInPoints() : QSizeF();
        if (points.width() * points.height() > reference.width() * reference.height()) {
            largest = candidate;
            reference = QSizeF(std::max(reference.width(), points.width()),
                               std::max(reference.height(), points.height()));
        }
    }
    return largest;
}

// Every property of the old segment, its uid included, goes to its
// replacement.
void takeAllPropertiesIncludingUid(BasicSegment &target, const BasicSegment &source)
{
    const QVariantMap properties = source.copyOfProperties();
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        target.setObjectProperty(it.key(), it.value());
    target.setUid(source.uid());
    target.setName(source.name());
}

} // namespace

GroupSegment::SegmentList GroupSegment::cameraSegments() const
{
    return filteredMembers([](const SegmentPtr &s) { return representsTrack(s, QStringLiteral("camera")); });
}

GroupSegment::SegmentPtr GroupSegment::firstCameraSegment() const
{
    const SegmentList cameras = cameraSegments();
    return cameras.empty() ? nullptr : cameras.front();
}

bool GroupSegment::selectionContainsCameraSegment() const
{
    const SegmentList cameras = cameraSegments();
    const auto top = project();
    if (cameras.empty() || !top)
        return false;
    const SegmentList selected = top->selectedSegments();
    return std::any_of(cameras.begin(), cameras.end(), [&](const SegmentPtr &camera) {
        return std::find(selected.begin(), selected.end(), camera) != selected.end();
    });
}

bool GroupSegment::selectionContainsSegmentsNamed(const QStringList &names) const
{
    for (const QString &name : names) {
        for (const SegmentPtr &segment : lookupSegmentsWithName(name)) {
            if (segment->selected())
                return true;
        }
    }
    return false;
}

std::shared_ptr<AudioVisualSegment> GroupSegment::largestVideoSegment() const
{
    std::vector<std::shared_ptr<AudioVisualSegment>> candidates;
    for (const SegmentPtr &segment : segments()) {
        if (auto media = std::dynamic_pointer_cast<AudioVisualSegment>(segment);
            media && media->hasVisualRepresentation())
            candidates.push_back(media);
    }
    return largestOf(candidates);
}

std::shared_ptr<ScreencastSegment> GroupSegment::largestScreencastSegment() const
{
    std::vector<std::shared_ptr<ScreencastSegment>> candidates;
    for (const SegmentPtr &segment : segments()) {
        if (auto screen = std::dynamic_pointer_cast<ScreencastSegment>(segment);
            screen && screen->isRepresentingTrackWithName(QStringLiteral("screen")))
            candidates.push_back(screen);
    }
    return largestOf(candidates);
}

std::shared_ptr<ScreencastAsset> GroupSegment::convertAssetIntoScreencastAsset(
    const std::shared_ptr<Asset> &asset, const std::shared_ptr<MetadataRecorder> &metadata,
    SegmentList &segmentsThatWereUpdated, plat::ErrorPtr *error)
{
    if (!asset) {
        ErrorDomain::setError(error, "No asset specified");
        return nullptr;
    }
    const auto manager = assetManager();
    const auto converted = manager ? manager->convertAssetIntoScreencastAsset(asset, metadata, error) : nullptr;
    if (!converted)
        return nullptr;
    bool replaced = false;
    for (const SegmentPtr &segment : segments()) {
        auto user = std::dynamic_pointer_cast<AssetSegment>(segment);
        if (!user || !user->asset() || !user->asset()->isEqualToAsset(asset.get()))
            continue;
        if (!user->replaceAssetReference(converted, error))
            break;
        segmentsThatWereUpdated.push_back(segment);
        replaced = true;
    }
    if (!replaced) {
        ErrorDomain::setError(error,
                              "Conversion of %@ into a ScreencastAsset worked, but we dind't replace the asset of any "
                              "segment within %@",
                              asset->readableName(), description());
        return nullptr;
    }
    return converted;
}

bool GroupSegment::promoteMultipleTrackSegmentsToScreencastSegments(const std::shared_ptr<MetadataRecorder> &metadata,
                                                                    SegmentList &segmentsThatWereUpdated,
                                                                    plat::ErrorPtr *error)
{
    QLXLogInArea(kLoggingPromotion, kQLXLogFlagInfo, kQLXLogAsync, "Group before conversion: %@", longDescription());
    for (const SegmentPtr &segment : segments()) {
        auto media = std::dynamic_pointer_cast<MultipleTrackSegment>(segment);
        if (!media || std::dynamic_pointer_cast<ScreencastSegment>(segment))
            continue;
        if (std::find(segmentsThatWereUpdated.begin(), segmentsThatWereUpdated.end(), segment)
            != segmentsThatWereUpdated.end())
            continue;
        QLXLogInArea(kLoggingPromotion, kQLXLogFlagInfo, kQLXLogAsync,
                     " *** Converting Asset of range %@ to use ScreencastAsset...",
                     media->asset() ? media->asset()->durationAsTimeRange().description() : QString());
        plat::ErrorPtr conversionError;
        if (!convertAssetIntoScreencastAsset(media->asset(), metadata, segmentsThatWereUpdated, &conversionError)) {
            QLXLogInArea(kLoggingPromotion, kQLXLogFlagError, kQLXLogAsync, "Error converting: %@",
                         conversionError ? conversionError->description() : QString());
            if (error)
                *error = conversionError;
            return false;
        }
    }

    for (const SegmentPtr &updated : segmentsThatWereUpdated) {
        auto media = std::dynamic_pointer_cast<MultipleTrackSegment>(updated);
        if (!media) {
            ErrorDomain::setError(error, "One of the updated segments wasn't a MTS - it was a %@, skipped",
                                  updated->segmentClassName());
            continue;
        }
        if (std::dynamic_pointer_cast<ScreencastSegment>(updated))
            continue;
        try {
            QLXLogInArea(kLoggingPromotion, kQLXLogFlagInfo, kQLXLogAsync,
                         "*** Converting:  %@ into ScreencastSegment...", updated->description());
            if (!std::dynamic_pointer_cast<ScreencastAsset>(media->asset())) {
                ErrorDomain::setError(error,
                                      "The asset of the apparently converted MTS isn't a screencast asset. Not good.");
                return false;
            }
            plat::ErrorPtr makeError;
            auto promoted = ScreencastSegment::segmentWithSameTracksAsMTS(media, &makeError);
            if (!promoted) {
                ErrorDomain::setErrorCausedBy(error, makeError, "Couldn't create the new ScreencastSegment");
                return false;
            }
            const QVariantMap ownProperties = promoted->propertiesDifference(*media);
            takeAllPropertiesIncludingUid(*promoted, *media);
            promoted->reapplyPreviouslyExistingProperties(ownProperties);
            const int track = media->zOrder();
            removeSegment(media);
            if (!addSegment(promoted, track, QLX_REDRAW_REASON(kRedrawSegmentInsertedInitial), error))
                return false;
        } catch (const plat::Exception &exception) {
            QLXLogInArea(kLoggingPromotion, kQLXLogFlagError, kQLXLogAsync,
                         "Failed to convert %@ to a ScreencastSegment, %@", updated->description(), exception.reason());
            ErrorDomain::setErrorCausedByExceptionWithFormat(error, exception,
                                                             "Failed to convert %@ to a ScreencastSegment, %@",
                                                             updated->description(), exception.reason());
            return false;
        }
    }
    return true;
}

bool GroupSegment::areSelectedSegmentsSplittableIntoTracks() const
{
    const SegmentList selected = selectedSegments();
    if (selected.empty())
        return false;
    return std::all_of(selected.begin(), selected.end(), [](const SegmentPtr &segment) {
        auto media = std::dynamic_pointer_cast<AudioVisualSegment>(segment);
        return media && media->allAVAssetTracks().size() != 1;
    });
}

bool GroupSegment::splitSelectedSegmentsIntoIndependentTracks(plat::ErrorPtr *error)
{
    if (!areSelectedSegmentsSplittableIntoTracks())
        return true;
    const auto queue = RedrawQueue::defaultRedrawQueue();
    queue->incrementCoalesceCount(plat::format("%s:%d (%s) - %@", __FILE__, __LINE__, __func__,
                                               QStringLiteral("Split apart segments into independent tracks")));
    bool result = true;
    for (const SegmentPtr &segment : filterOutLockedSegments(selectedSegments())) {
        auto media = std::dynamic_pointer_cast<AudioVisualSegment>(segment);
        if (!media)
            continue;
        // One part per sound track, then one per picture track.
        SegmentList parts;
        for (const auto &track : media->allAVAssetTracks()) {
            std::shared_ptr<MultipleTrackSegment> part;
            try {
                part = MultipleTrackSegment::segmentWithAssetSingleTrack(media->asset(), track);
            } catch (const plat::Exception &exception) {
                ErrorDomain::setError(error, "%@", exception.reason());
                result = false;
                continue;
            }
            if (!part)
                continue;
            part->copySegmentPropertiesForSplitIntoPartsFrom(*segment);
            if (!part->setTargetRange(segment->targetTimeRange(), segment->sourceTimeRange(), error)) {
                result = false;
                continue;
            }
            part->setZOrderWithoutNotification(segment->zOrder());
            parts.push_back(part);
        }
        if (parts.empty())
            continue;
        if (parts.size() > 1) {
            SegmentList above;
            for (const SegmentPtr &member : segments()) {
                if (member != segment && member->zOrder() >= segment->zOrder())
                    above.push_back(member);
            }
            if (!above.empty() && !moveSegmentsInZOrder(above, true, int(parts.size()) - 1, true, error))
                result = false;
        }
        const SegmentPtr oldIn = segment->inTransition();
        const SegmentPtr oldOut = segment->outTransition();
        removeSegment(segment);
        for (const SegmentPtr &part : parts) {
            if (!addSegment(part, error)) {
                result = false;
                continue;
            }
            if (auto screen = std::dynamic_pointer_cast<ScreencastSegment>(part))
                screen->setKeypressesEnabled(screen->keypressesEnabled());
        }
        // The segment's transitions reappear on its last part.
        if (!recreateTransitionsOnReplacement(parts.back(), oldIn, oldOut, error))
            result = false;
        queue->queueRedrawNotificationWithReason(QLX_REDRAW_REASON(kRedrawRelayoutTracks | kRedrawAudioTracksModified));
    }
    queue->decrementCoalesceCount(
        plat::format("%s:%d (%s) - %@", __FILE__, __LINE__, __func__,
                     QStringLiteral("Finished: Split apart segments into independent tracks")));
    return result;
}

GroupSegment::SegmentList GroupSegment::segmentsHavingTrackName(const QString &trackName) const
{
    return filteredMembers([&](const SegmentPtr &s) { return representsTrack(s, trackName); });
}

GroupSegment::SegmentList GroupSegment::screencastSegments() const
{
    const QStringList names {QStringLiteral("screen"), QStringLiteral("microphoneAudio"), QStringLiteral("camera"),
                             QStringLiteral("applicationAudio")};
    return filteredMembers([&](const SegmentPtr &s) {
        auto media = std::dynamic_pointer_cast<MultipleTrackSegment>(s);
        return media && std::any_of(names.begin(), names.end(), [&](const QString &name) {
                   return media->isRepresentingTrackWithName(name);
               });
    });
}

GroupSegment::SegmentList GroupSegment::findSegmentsRepresentingScreenTracks() const
{
    return segmentsHavingTrackName(QStringLiteral("screen"));
}

plat::MediaTime GroupSegment::latestScreencastSegmentStart() const
{
    plat::MediaTime latest = plat::MediaTime::zero();
    for (const SegmentPtr &segment : screencastSegments())
        latest = std::max(latest, segment->latestStartTimeOfAnyTrack());
    return latest;
}

plat::MediaTime GroupSegment::earliestScreencastSegmentEnd() const
{
    plat::MediaTime earliest = plat::MediaTime::positiveInfinity();
    for (const SegmentPtr &segment : screencastSegments())
        earliest = std::min(earliest, segment->earliestEndTimeOfAnyTrack());
    return earliest;
}

void GroupSegment::lineupToScreencastSegmentBeginningsAndEndings()
{
    const plat::MediaTime start = latestScreencastSegmentStart();
    const plat::MediaTime end = earliestScreencastSegmentEnd();
    plat::ErrorPtr error;
    if (start > plat::MediaTime::zero()) {
        const plat::MediaTimeRange front = plat::MediaTimeRange::makeFromTimeToTime(plat::MediaTime::zero(), start);
        if (!cutWithRange(front, false, &error) && error) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to cut the front parts off, using range %@. %@",
                   front.description(), error->description());
            return;
        }
    }
    if (end.isNumeric() && end < durationOfSegments()) {
        const plat::MediaTimeRange back = plat::MediaTimeRange::makeFromTimeToTime(end, durationOfSegments());
        if (!cutWithRange(back, false, &error) && error) {
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to cut the back parts off, using range %@. %@",
                   back.description(), error->description());
            return;
        }
    }
    if (start > plat::MediaTime::zero() && !moveOffsetOfAllSegmentsInGroupBy(start, false, &error))
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "Unable to move all segments left after cut. %@",
               error ? error->description() : QString());
}

bool GroupSegment::deepCompareSegmentPropertiesWith(const BasicSegment &other) const
{
    if (!BasicSegment::deepCompareSegmentPropertiesWith(other))
        return false;
    const auto *group = dynamic_cast<const GroupSegment *>(&other);
    if (!group) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "- deep compare: tried to compare %@ with %@, nope.", segmentClassName(),
               other.segmentClassName());
        return false;
    }
    return deepCompareEncodingState(segments(), group->segments());
}

bool GroupSegment::deepCompareEncodingState(const SegmentList &a, const SegmentList &b)
{
    if (a.size() != b.size()) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
               "- deep compare: two groups have differing segment counts. Current: %d, other: %d", int(a.size()),
               int(b.size()));
        return false;
    }
    for (const SegmentPtr &segment : a) {
        const SegmentPtr match = findMatchingSegment(segment, b);
        if (!match) {
            QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
                   "- deep compare: no segment with uuid %@ can be found in the 'other' group", segment->uid());
            return false;
        }
        if (!segment->deepCompareSegmentPropertiesWith(*match))
            return false;
    }
    return true;
}

void GroupSegment::thumbnailsUpdatedForAVTrack(const plat::MediaAssetTrackPtr &track, const plat::MediaTimeRange &range,
                                               bool complete)
{
    const plat::MediaTimeRange visited = range.isValid() ? range : durationOfSegmentsAsRange();
    const auto queue = RedrawQueue::defaultRedrawQueue();
    queue->incrementCoalesceCount(plat::format("%s:%d (%s) - %@", __FILE__, __LINE__, __func__,
                                               QStringLiteral("Trigger change to thumbnails for an AVAssetTrack")));
    struct Release
    {
        RedrawQueuePtr queue;
        ~Release()
        {
            queue->decrementCoalesceCount(QStringLiteral("Finished Trigger change to thumbnails for an AVAssetTrack"));
        }
    } release {queue};
    iterateSegmentInTimeRange(visited, [&](const SegmentPtr &segment) {
        bool shows = false;
        if (auto media = std::dynamic_pointer_cast<MultipleTrackSegment>(segment))
            shows = media->isRepresenting(track);
        else if (auto asset = std::dynamic_pointer_cast<AssetSegment>(segment))
            shows = asset->asset() && asset->asset()->managesTrack(track);
        if (shows)
            segment->setVisualChanged(complete ? 1u : 0u);
        return true;
    });
}

GroupSegment::SegmentList GroupSegment::sortSegmentsBySnappedZOrder(const SegmentList &segments)
{
    SegmentList sorted = segments;
    auto snapped = [](const SegmentPtr &s) {
        const auto state = s->dragStateIfMade();
        return state ? state->snappedZOrder() : s->zOrder();
    };
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const SegmentPtr &a, const SegmentPtr &b) { return snapped(a) < snapped(b); });
    return sorted;
}
