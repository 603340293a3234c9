// The segment's time model: the target range on the owning group's timeline,
// the source range in the media, conversions between them and the ranges
// with and without transitions.
#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXSharedEditing/Source/Dragging/SegmentDragState.h"
#include "QLXSharedEditing/Source/Model/SegmentGroupLinkPrivate.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawFlags.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/ChangeScope.h"

#include <cmath>
#include <optional>

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

bool isIndefiniteOrNegativeInfinity(const MediaTime &time) { return time.isIndefinite() || time.isNegativeInfinity(); }

// The keys setTargetTimeRange() announces on the segment.
const QStringList &rangeKeys()
{
    static const QStringList keys {kSegmentTargetTimeRange, kSegmentTargetTimeRangeStartOnly};
    return keys;
}

} // namespace

// --- Accessors ------------------------------------------------------------------

MediaTimeRange BasicSegment::targetTimeRange() const
{
    std::lock_guard lock(m_bagLock);
    return m_hotTargetRange;
}
MediaTime BasicSegment::start() const { return targetTimeRange().start(); }
MediaTime BasicSegment::targetTimeRangeStart() const { return targetTimeRange().start(); }
MediaTime BasicSegment::latestStartTimeOfAnyTrack() const { return targetTimeRange().start(); }
MediaTime BasicSegment::duration() const { return targetTimeRange().duration(); }
MediaTime BasicSegment::targetTimeRangeEnd() const { return targetTimeRange().end(); }
MediaTime BasicSegment::earliestEndTimeOfAnyTrack() const { return targetTimeRange().end(); }
float BasicSegment::durationInSeconds() const { return static_cast<float>(duration().seconds()); }

float BasicSegment::durationInSecondsForProperties() const
{
    const float seconds = durationInSeconds();
    if (std::isnan(seconds))
        return 15.0f;
    return std::min(15.0f, seconds);
}

// --- Setting and moving ------------------------------------------------------------

bool BasicSegment::setTargetTimeRange(const MediaTimeRange &range, plat::ErrorPtr *error)
{
    if (!range.isValid()) {
        ErrorDomain::setError(error, "Trying to give segment %@ an invalid target time range of %@", description(),
                              range.description());
        return false;
    }
    if (setTargetTimeRangeInMassEdit(range))
        return true;
    const plat::ChangeScope change(*this, kSegmentTargetTimeRange);
    // The snapped range moves with the range; its announcement ends first.
    const auto drag = dragStateIfMade();
    std::optional<plat::ChangeScopes> dragChange;
    if (drag)
        dragChange.emplace(*drag, SegmentDragState::snappedRangeKeys(), plat::ChangeScopes::EndOrder::Reversed);
    const MediaTimeRange current = targetTimeRange();
    const bool startChanged = current.start().compare(range.start()) != 0;
    const bool durationChanged = current.duration().compare(range.duration()) != 0;
    if (startChanged || durationChanged) {
        const auto group = owningGroup();
        const MediaTimeRange previousGroupRange = SegmentGroupLink::durationOfSegmentsAsRange(group);
        if (startChanged) {
            const plat::ChangeScope startChange(*this, kSegmentTargetTimeRangeStartOnly);
            setProperty(kTargetTimeRangeKey, range);
        } else {
            setProperty(kTargetTimeRangeKey, range);
        }
        if (containsAudio())
            SegmentGroupLink::queueAudioRedraw(group, __func__, __LINE__);
        if (group)
            SegmentGroupLink::sendDurationChanged(group, previousGroupRange);
    }
    return true;
}

bool BasicSegment::setTargetTimeRangeInMassEdit(const MediaTimeRange &range)
{
    // In a mass edit of its listening group a segment whose observers (and
    // its drag state's) ask no value before the change only stores the
    // range, tells the group and notes the change for the edit's batch: the
    // group hears the changes of the range, its start and the snapped start
    // as one, and the observers hear them when the batch ends, as they
    // would from the announcements.
    if (!rangeChangeNotableInBatch())
        return false;
    std::shared_ptr<GroupSegment> group;
    std::shared_ptr<SegmentDragState> observedDrag;
    bool startMoved = false;
    {
        std::lock_guard lock(m_bagLock);
        group = m_listeningGroup.lock();
        if (!group || !SegmentGroupLink::isInMassEditOnThisThread(group)
            || !storableInMassEditLocked(group, observedDrag))
            return false;
        if (m_hotTargetRange == range && m_bagHasTargetRange && !m_bagTargetRangeOther.isValid())
            return true;
        startMoved = m_hotTargetRange.start().compare(range.start()) != 0;
        // Stored under the lock that found the group listening.
        storeTargetRangeLocked(range);
    }
    noteRangeChangeInBatch(startMoved, observedDrag);
    logMassEditStore(range);
    if (containsAudio())
        SegmentGroupLink::queueAudioRedraw(group, __func__, __LINE__);
    if (!SegmentGroupLink::noteRangeChangeInMassEdit(group, this))
        SegmentGroupLink::memberPathChanged(group, selfPtr(), kSegmentTargetTimeRange, false);
    return true;
}

bool BasicSegment::setsTargetRangePlainly() const { return true; }

bool BasicSegment::rangeChangeNotableInBatch() const { return canNoteChangesInBatch(rangeKeys()); }

bool BasicSegment::storableInMassEditLocked(const std::shared_ptr<const GroupSegment> &group,
                                            std::shared_ptr<SegmentDragState> &observedDrag) const
{
    // The drag state's observers may hear the change at the batch's end, and
    // `group` is the one listening, compared by its ownership (it is alive:
    // the caller holds it); whether the mass edit is this thread's is the
    // caller's to know.
    if (m_dragState && !m_dragState->canNoteChangesInBatch(SegmentDragState::snappedRangeKeys()))
        return false;
    if (!group || m_listeningGroup.owner_before(group) || group.owner_before(m_listeningGroup))
        return false;
    if (m_dragState && m_dragState->isObserved())
        observedDrag = m_dragState;
    return true;
}

void BasicSegment::noteRangeChangeInBatch(bool startMoved, const std::shared_ptr<SegmentDragState> &observedDrag)
{
    // Each object's keys side by side, so the batch's end looks them up
    // together.
    static const QStringList startAndRange {kSegmentTargetTimeRangeStartOnly, kSegmentTargetTimeRange};
    static const QStringList rangeOnly {kSegmentTargetTimeRange};
    noteChangesInBatch(startMoved ? startAndRange : rangeOnly);
    if (observedDrag)
        observedDrag->noteChangesInBatch(SegmentDragState::snappedRangeKeys());
}

void BasicSegment::storeTargetRangeLocked(const MediaTimeRange &range)
{
    m_propertiesCopy.reset();
    m_bagHasTargetRange = true;
    m_bagTargetRangeOther = QVariant();
    m_hotTargetRange = range;
    m_rangeRevision.fetch_add(1, std::memory_order_relaxed);
    noteContentChanged();
}

BasicSegment::MassEditStep BasicSegment::shiftTargetInMassEdit(const std::shared_ptr<const GroupSegment> &group,
                                                               const MediaTime &from, const MediaTime &offset,
                                                               bool forward, MediaTimeRange &before, QString &uid)
{
    if (!setsTargetRangePlainly() || !rangeChangeNotableInBatch())
        return MassEditStep::AsEver;
    MediaTimeRange range;
    std::shared_ptr<SegmentDragState> observedDrag;
    {
        std::lock_guard lock(m_bagLock);
        if (!storableInMassEditLocked(group, observedDrag))
            return MassEditStep::AsEver;
        const MediaTimeRange current = m_hotTargetRange;
        if (!(current.start() >= from))
            return MassEditStep::Unchanged;
        range = MediaTimeRange(forward ? current.start() + offset : current.start() - offset, current.duration());
        // A range setTargetTimeRange() would refuse, or keep as it is, is
        // left to it.
        if (!range.isValid() || (range == current && m_bagHasTargetRange && !m_bagTargetRangeOther.isValid()))
            return MassEditStep::AsEver;
        before = current;
        uid = m_uid;
        storeTargetRangeLocked(range);
    }
    noteRangeChangeInBatch(true, observedDrag);
    logMassEditStore(range);
    return MassEditStep::Stored;
}

void BasicSegment::prefetchForMassEdit() const
{
    // The object's start (its observation count), the lock, the stored
    // range with its bag flags, the uid and the groups, the drag state and
    // the revision counters.
    for (const void *field : {static_cast<const void *>(this), static_cast<const void *>(&m_bagLock),
                              static_cast<const void *>(&m_hotTargetRange), static_cast<const void *>(&m_uid),
                              static_cast<const void *>(&m_listeningGroup), static_cast<const void *>(&m_dragState),
                              static_cast<const void *>(&m_rangeRevision)})
        __builtin_prefetch(field);
}

BasicSegment::MassEditStep BasicSegment::storeTargetInMassEdit(const std::shared_ptr<const GroupSegment> &group,
                                                               const MediaTimeRange &range)
{
    if (!range.isValid() || !setsTargetRangePlainly() || !rangeChangeNotableInBatch())
        return MassEditStep::AsEver;
    std::shared_ptr<SegmentDragState> observedDrag;
    bool startMoved = false;
    {
        std::lock_guard lock(m_bagLock);
        if (!storableInMassEditLocked(group, observedDrag))
            return MassEditStep::AsEver;
        if (m_hotTargetRange == range && m_bagHasTargetRange && !m_bagTargetRangeOther.isValid())
            return MassEditStep::Unchanged;
        startMoved = m_hotTargetRange.start().compare(range.start()) != 0;
        storeTargetRangeLocked(range);
    }
    noteRangeChangeInBatch(startMoved, observedDrag);
    logMassEditStore(range);
    return MassEditStep::Stored;
}

void BasicSegment::logMassEditStore(const MediaTimeRange &range) const
{
    QLXLogInArea(kLoggingSegmentModifications, kQLXLogFlagVerbose, kQLXLogAsync, "Set %@ to %@ on %@",
                 kTargetTimeRangeKey, range.description(), description());
}

bool BasicSegment::setTargetStart(const MediaTime &start, plat::ErrorPtr *error)
{
    const MediaTime end = targetTimeRangeEnd();
    if (start.compare(end) < 0)
        return setTargetTimeRange(MediaTimeRange::makeFromTimeToTime(start, end), error);
    ErrorDomain::setError(
        error, "Can't set target start to %@. That time is greater than the end time of the segment, %@",
        StringCMTimeAdditions::niceStringForCMTime(start), StringCMTimeAdditions::niceStringForCMTime(end));
    return false;
}

bool BasicSegment::setTargetDuration(const MediaTime &duration, plat::ErrorPtr *error)
{
    if (!checkTimeIsNotLessThanOrEqualZero(duration, error))
        return false;
    return setTargetTimeRange(MediaTimeRange(start(), duration), error);
}

bool BasicSegment::setTargetRange(const MediaTimeRange &target, const MediaTimeRange &, plat::ErrorPtr *error)
{
    return setTargetTimeRange(target, error);
}

bool BasicSegment::moveTargetOffsetBy(const MediaTime &offset, bool forward, plat::ErrorPtr *error)
{
    if (offset.compare(MediaTime::zero()) == 0)
        return true;
    const MediaTimeRange current = targetTimeRange();
    const MediaTime newStart = forward ? current.start() + offset : current.start() - offset;
    return setTargetTimeRange(MediaTimeRange(newStart, current.duration()), error);
}

bool BasicSegment::moveSegmentTargetTo(const MediaTime &start, plat::ErrorPtr *error)
{
    return setTargetTimeRange(MediaTimeRange(start, duration()), error);
}

// --- Source range and checks -----------------------------------------------------------

MediaTimeRange BasicSegment::sourceTimeRange() const
{
    return MediaTimeRange(MediaTime::negativeInfinity(), MediaTime::positiveInfinity());
}

MediaTimeRange BasicSegment::validSourceTimeRangeOfSegment() const
{
    return MediaTimeRange(MediaTime::zero(), MediaTime::positiveInfinity());
}

MediaTimeRange BasicSegment::validTargetTimeRangeOfSegment() const
{
    return MediaTimeRange(MediaTime::zero(), MediaTime::positiveInfinity());
}

bool BasicSegment::checkTimeIsNotLessThanOrEqualZero(const MediaTime &time, plat::ErrorPtr *error) const
{
    if (time.isValid() && time.compare(MediaTime::zero()) > 0)
        return true;
    ErrorDomain::setError(error, kErrorInvalidTime);
    return false;
}

bool BasicSegment::checkTimeIsValidWithinAllowableSourceTimeRange(const MediaTime &time, plat::ErrorPtr *error) const
{
    const MediaTimeRange valid = validSourceTimeRangeOfSegment();
    if (valid.containsTime(time))
        return true;
    ErrorDomain::setError(error, "Cannot set source time to %@, it is not within the valid range of %@",
                          StringCMTimeAdditions::niceStringForCMTime(time, 5),
                          StringCMTimeAdditions::niceStringTimeToTimeWithRange(valid, 5));
    return false;
}

bool BasicSegment::checkTimeIsValidWithinTargetTimeRange(const MediaTime &time) const
{
    return targetTimeRange().containsTime(time);
}

// --- Conversions --------------------------------------------------------------------------

MediaTime BasicSegment::convertTimeFromSourceToTarget(const MediaTime &time) const
{
    const MediaTimeRange source = sourceTimeRange();
    const MediaTimeRange target = targetTimeRange();
    if (source.isValid() && source.start().isNumeric() && source.duration().isNumeric())
        return MediaTimeRange::mapTime(time, source, target);
    // A segment without media: a source time is an offset from the segment's start.
    return time + target.start();
}

MediaTime BasicSegment::convertTimeFromTargetToSource(const MediaTime &time) const
{
    return MediaTimeRange::mapTime(time, targetTimeRange(), sourceTimeRange());
}

MediaTimeRange BasicSegment::convertTimeRangeFromSourceToTarget(const MediaTimeRange &range) const
{
    const MediaTimeRange source = sourceTimeRange();
    const MediaTimeRange target = targetTimeRange();
    return MediaTimeRange::makeFromTimeToTime(MediaTimeRange::mapTime(range.start(), source, target),
                                              MediaTimeRange::mapTime(range.end(), source, target));
}

MediaTimeRange BasicSegment::convertTimeRangeFromTargetToSource(const MediaTimeRange &range) const
{
    const MediaTimeRange source = sourceTimeRange();
    const MediaTimeRange target = targetTimeRange();
    return MediaTimeRange::makeFromTimeToTime(MediaTimeRange::mapTime(range.start(), target, source),
                                              MediaTimeRange::mapTime(range.end(), target, source));
}

MediaTime BasicSegment::convertDurationFromSourceToTarget(const MediaTime &duration) const
{
    if (duration.isNegativeInfinity())
        return MediaTime::negativeInfinity();
    if (duration.isPositiveInfinity())
        return MediaTime::positiveInfinity();
    return MediaTimeRange::mapDuration(duration, sourceTimeRange(), targetTimeRange());
}

MediaTimeRange BasicSegment::convertTimeRangeToRealtime(const MediaTimeRange &range) const
{
    const auto group = owningGroup();
    if (!group)
        return range;
    return SegmentGroupLink::convertTimeRangeToRealtime(group, range);
}

// --- Clamping --------------------------------------------------------------------------------

MediaTime BasicSegment::clampTime(const MediaTime &time, const MediaTimeRange &range)
{
    if (isIndefiniteOrNegativeInfinity(range.start()))
        return time;
    const MediaTime atLeastStart = MediaTime::maximum(time, range.start());
    if (isIndefiniteOrNegativeInfinity(range.duration()))
        return atLeastStart;
    return MediaTime::minimum(atLeastStart, range.end());
}

MediaTime BasicSegment::constrainSourceTimeToSegment(const MediaTime &time) const
{
    return clampTime(time, validSourceTimeRangeOfSegment());
}

MediaTime BasicSegment::constrainTargetTimeToSegment(const MediaTime &time) const
{
    return clampTime(time, validTargetTimeRangeOfSegment());
}

// --- Transitions -------------------------------------------------------------------------------

std::shared_ptr<BasicSegment> BasicSegment::inTransition() const
{
    std::lock_guard lock(m_bagLock);
    return m_inTransition;
}

std::shared_ptr<BasicSegment> BasicSegment::outTransition() const
{
    std::lock_guard lock(m_bagLock);
    return m_outTransition;
}

void BasicSegment::setInTransition(const std::shared_ptr<BasicSegment> &transition)
{
    std::lock_guard lock(m_bagLock);
    m_inTransition = transition;
    noteContentChanged();
}

void BasicSegment::setOutTransition(const std::shared_ptr<BasicSegment> &transition)
{
    std::lock_guard lock(m_bagLock);
    m_outTransition = transition;
    noteContentChanged();
}

bool BasicSegment::hasAnyTransitions() const { return inTransition() || outTransition(); }

MediaTimeRange BasicSegment::targetTimeRangeIncludingTransitions() const
{
    MediaTimeRange range = targetTimeRange();
    const auto in = inTransition();
    const auto out = outTransition();
    if (range.start().isNumeric() && in)
        range = range.unionWith(in->targetTimeRange());
    if (range.duration().isNumeric() && out)
        range = range.unionWith(out->targetTimeRange());
    return range;
}

MediaTimeRange BasicSegment::targetTimeRangeWithNoTransitions() const
{
    MediaTimeRange range = targetTimeRange();
    const auto in = inTransition();
    const auto out = outTransition();
    if (in) {
        const MediaTime cut = in->targetTimeRangeEnd() - targetTimeRangeStart();
        range.setStart(in->targetTimeRangeEnd());
        range.setDuration(range.duration() - cut);
    }
    if (out) {
        const MediaTime cut = targetTimeRangeEnd() - out->targetTimeRangeStart();
        range.setDuration(range.duration() - cut);
    }
    return range;
}

MediaTimeRange BasicSegment::sourceTimeRangeIncludingTransitions() const
{
    MediaTimeRange range = sourceTimeRange();
    const bool durationNumeric = range.duration().isNumeric();
    const auto in = inTransition();
    const auto out = outTransition();
    if (durationNumeric && out)
        range.setDuration(range.duration() + (out->targetTimeRangeEnd() - targetTimeRangeEnd()));
    if (range.start().isNumeric() && in) {
        const MediaTime extra = targetTimeRangeStart() - in->targetTimeRangeStart();
        range.setStart(range.start() - extra);
        if (durationNumeric)
            range.setDuration(range.duration() + extra);
    }
    return range;
}

// --- Drag state and collections --------------------------------------------------------------------
