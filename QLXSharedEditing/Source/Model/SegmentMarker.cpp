#include "QLXSharedEditing/Source/Model/SegmentMarker.h"

#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/ArchiveClassRegistry.h"
#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"
#include "Platform/Media/MediaTimeCoding.h"

const QString SegmentMarker::kClassName = QStringLiteral("SegmentMarker");

namespace {
const QString kTimeKey = QStringLiteral("self.time");
const QString kEnabledKey = QStringLiteral("self.enabled");
const QString kLockedKey = QStringLiteral("self.locked");

[[maybe_unused]] const bool kRegistered = plat::registerArchiveClassWhenLoaded<SegmentMarker>(
    QStringLiteral("SegmentMarker"));
} // namespace

SegmentMarker::SegmentMarker() = default;
SegmentMarker::~SegmentMarker() = default;

std::shared_ptr<SegmentMarker> SegmentMarker::segmentMarkerForTargetTime(const plat::MediaTime &time,
                                                                         const std::shared_ptr<BasicSegment> &segment,
                                                                         plat::ErrorPtr *error)
{
    if (!segment) {
        ErrorDomain::setError(error, "Cannot make a marker at %@ without a segment",
                              StringCMTimeAdditions::niceStringForCMTime(time));
        return nullptr;
    }
    // A segment without media counts its source time from its start (the
    // reverse of convertTimeFromSourceToTarget for such segments).
    const plat::MediaTimeRange media = segment->sourceTimeRange();
    const plat::MediaTime source = media.start().isNumeric() && media.duration().isNumeric()
                                       ? segment->convertTimeFromTargetToSource(time)
                                       : time - segment->targetTimeRangeStart();
    if (!source.isValid()) {
        ErrorDomain::setError(error, "Cannot make a marker at %@ on %@: the time is not in the segment's media",
                              StringCMTimeAdditions::niceStringForCMTime(time), segment->shortDescription());
        return nullptr;
    }
    auto marker = std::make_shared<SegmentMarker>();
    marker->setTime(source);
    marker->setSegment(segment);
    return marker;
}

plat::MediaTime SegmentMarker::sourceTimeToProjectTime() const
{
    const auto owner = segment();
    if (!owner)
        return plat::MediaTime::invalid();
    return owner->convertTargetTimeToRealtime(owner->convertTimeFromSourceToTarget(m_time));
}

void SegmentMarker::encodeWithCoder(plat::KeyedArchiver &coder) const
{
    plat::encodeMediaTime(coder, m_time, kTimeKey);
    coder.encodeBool(m_enabled, kEnabledKey);
    coder.encodeBool(m_locked, kLockedKey);
}

bool SegmentMarker::initWithCoder(plat::KeyedUnarchiver &coder)
{
    m_time = plat::decodeMediaTime(coder, kTimeKey);
    m_enabled = coder.decodeBool(kEnabledKey);
    m_locked = coder.decodeBool(kLockedKey);
    return true;
}
