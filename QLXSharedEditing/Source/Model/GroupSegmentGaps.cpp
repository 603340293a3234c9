// Gaps the timeline opens while a segment is dragged, and empty space
// inserted at a time: members are moved by their own range operations.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Model/GapSegment.h"

#include "QLXShared/Source/Logging/QLXLog.h"

GroupSegment::SavedTargetRanges GroupSegment::saveCurrentSegmentProperties() const
{
    SavedTargetRanges saved;
    for (const SegmentPtr &segment : segments())
        saved.emplace_back(segment, segment->targetTimeRange());
    return saved;
}

void GroupSegment::revertSegmentPropertiesUsing(const SavedTargetRanges &saved)
{
    for (const auto &[segment, range] : saved) {
        if (segment->targetTimeRange() != range)
            segment->setTargetTimeRange(range);
    }
}

GroupSegment::SegmentPtr GroupSegment::insertGapAt(const plat::MediaTime &time, const plat::MediaTime &duration,
                                                   plat::ErrorPtr *error)
{
    const plat::MediaTimeRange range(time, duration);
    if (!range.isValid())
        return nullptr;
    const auto gap = BasicSegment::segmentWithTimeRange<GapSegment>(range);
    const SavedTargetRanges saved = saveCurrentSegmentProperties();
    for (const SegmentPtr &segment : segments()) {
        if (segment->segmentIsBeingDragged() || !(segment->targetTimeRange().end() > time))
            continue;
        if (!segment->moveTargetOffsetBy(duration, true)) {
            revertSegmentPropertiesUsing(saved);
            return nullptr;
        }
    }
    if (!addSegment(gap, error))
        return nullptr;
    return gap;
}

void GroupSegment::removeGap(const SegmentPtr &gap, bool reclaim)
{
    if (!gap || !groupOwnsSegment(gap))
        return;
    const plat::MediaTime start = gap->targetTimeRange().start();
    const plat::MediaTimeRange following = plat::MediaTimeRange::makeFromTimeToTime(
        start, std::max(start, durationOfSegments()));
    const plat::MediaTime duration = gap->duration();
    removeSegment(gap);
    if (!reclaim)
        return;
    iterateSegmentInTimeRange(following, [&](const SegmentPtr &segment) {
        if (segment->segmentIsBeingDragged())
            return true;
        plat::ErrorPtr moveError;
        if (!segment->moveTargetOffsetBy(duration, false, &moveError))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "Cannot move object %@ back by %@, %@", segment->description(),
                   duration.description(), moveError ? moveError->description() : QString());
        return true;
    });
}

bool GroupSegment::insertEmptySpace(const plat::MediaTimeRange &range, plat::ErrorPtr *error)
{
    for (const SegmentPtr &segment : segments()) {
        if (segment->targetTimeRange().start() >= range.start()
            && !segment->moveTargetOffsetBy(range.duration(), true, error))
            return false;
    }
    return true;
}
