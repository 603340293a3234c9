#include "QLXSharedEditing/Source/Model/SegmentMarker.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"

const QString SegmentMarker::kClassName = QStringLiteral("SegmentMarker");

namespace {
[[maybe_unused]] const bool kSegmentMarkerRegistered = plat::registerArchiveClassWhenLoaded<SegmentMarker>(
    QStringLiteral("SegmentMarker"), QStringLiteral("TrackMarker"));
} // namespace

SegmentMarker::SegmentMarker() = default;

SegmentMarker::SegmentMarker(const plat::MediaTime &sourceTime)
    : TrackMarker(sourceTime)
{}

SegmentMarker::~SegmentMarker() = default;

std::shared_ptr<SegmentMarker> SegmentMarker::segmentMarkerForTargetTime(const plat::MediaTime &time,
                                                                         const std::shared_ptr<BasicSegment> &segment,
                                                                         plat::ErrorPtr *error)
{
    if (!segment) {
        ErrorDomain::setError(error, "Cannot construct a segment marker without a segment!");
        return nullptr;
    }
    // A segment without media counts its source time from its start (the
    // reverse of convertTimeFromSourceToTarget for such segments).
    const plat::MediaTimeRange media = segment->sourceTimeRange();
    const plat::MediaTime source = media.start().isNumeric() && media.duration().isNumeric()
                                       ? segment->convertTimeFromTargetToSource(time)
                                       : time - segment->targetTimeRangeStart();
    if (!source.isValid()) {
        ErrorDomain::setError(error, "Converted time %@ to %@, opps. Error.",
                              StringCMTimeAdditions::niceStringForCMTime(time, 4),
                              StringCMTimeAdditions::niceStringForCMTime(source, 4));
        return nullptr;
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Converted segment marker time of %@ to a source time of %@",
           StringCMTimeAdditions::niceStringForCMTime(time, 4), StringCMTimeAdditions::niceStringForCMTime(source, 4));
    auto marker = std::make_shared<SegmentMarker>(source);
    marker->setSegment(segment);
    return marker;
}

plat::MediaTime SegmentMarker::sourceTimeToProjectTime() const
{
    const auto owner = segment();
    if (!owner)
        return plat::MediaTime::zero();
    const plat::MediaTime target = owner->convertTimeFromSourceToTarget(time());
    // Inside a group the target time is carried up to the project's time; a
    // segment on its own has no other time than its target time.
    return owner->owningGroup() ? owner->convertTargetTimeToRealtime(target) : target;
}
