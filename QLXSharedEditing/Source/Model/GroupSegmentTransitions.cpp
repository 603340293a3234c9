// Transitions in a group: whether a transition fits between two members or
// inside one, how long it may be, trimming the neighbours so that media
// exists under it, making, pasting and binding transitions, and removing
// those an edit broke.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/Model/Project.h"
#include "QLXSharedEditing/Source/Transitions/TransitionSegment.h"

#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/LoggingAreas.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>

namespace {

using SegmentPtr = GroupSegment::SegmentPtr;
using plat::MediaTime;

// Media that can be stretched without end: every transition has enough.
bool hasUnlimitedSource(const SegmentPtr &segment)
{
    return segment->validSourceTimeRangeOfSegment().duration().isPositiveInfinity();
}

// The media after the used part, which an out-side of a transition plays.
MediaTime spareMediaAfter(const SegmentPtr &from)
{
    return from->validSourceTimeRangeOfSegment().end() - from->sourceTimeRange().end();
}

// The media before the used part (source times start at zero).
MediaTime spareMediaBefore(const SegmentPtr &to) { return to->sourceTimeRange().start(); }

// A rule's factor, as a ratio: a quarter when the side takes part, else a half.
MediaTime factored(const MediaTime &time, bool participates) { return time.multiplyByRatio(1, participates ? 4 : 2); }

bool touchWithinAMillisecond(const MediaTime &a, const MediaTime &b)
{
    return (a - b).absoluteValue() < MediaTime::make(1, 1000);
}

std::shared_ptr<TransitionSegment> asTransition(const SegmentPtr &segment)
{
    return std::dynamic_pointer_cast<TransitionSegment>(segment);
}

} // namespace

// --- Binding -------------------------------------------------------------------------------------

void GroupSegment::bindTransitionsLocked(const SegmentPtr &joining)
{
    if (const auto transition = asTransition(joining)) {
        const int trackBefore = transition->zOrder();
        // The segments a copy names are those it was copied with; the
        // members with their uids take their place.
        if (transition->hasToSegment()) {
            const SegmentPtr member = findSegmentWithUID(transition->toSegmentUID());
            transition->resolveToSegment(member);
            if (member)
                member->setInTransition(transition);
        }
        if (transition->hasFromSegment()) {
            const SegmentPtr member = findSegmentWithUID(transition->fromSegmentUID());
            transition->resolveFromSegment(member);
            if (member)
                member->setOutTransition(transition);
        }
        if (transition->zOrder() != trackBefore)
            memberPlacementChanged(transition);
        return;
    }
    // A segment put back after its transition (an undo re-inserts members in
    // class-name order) takes up the member transitions that name it; the
    // transitions it came with from a copy that are not members are let go
    // (their members, when they join, bind it again).
    const auto self = sharedGroup();
    auto isMember = [&self](const SegmentPtr &segment) { return segment && segment->owningGroup() == self; };
    if (const auto in = joining->inTransition(); in && !isMember(in))
        joining->setInTransition(nullptr);
    if (const auto out = joining->outTransition(); out && !isMember(out))
        joining->setOutTransition(nullptr);
    // Without member transitions there is nothing to take up.
    if (transitionMemberCountLocked() == 0)
        return;
    const QString uid = joining->uid();
    for (const SegmentPtr &member : m_allSegments) {
        const auto transition = asTransition(member);
        if (!transition || member == joining)
            continue;
        if (transition->toSegmentUID() == uid && !isMember(transition->toSegment())) {
            transition->resolveToSegment(joining);
            joining->setInTransition(transition);
        }
        if (transition->fromSegmentUID() == uid && !isMember(transition->fromSegment())) {
            transition->resolveFromSegment(joining);
            joining->setOutTransition(transition);
        }
    }
}

void GroupSegment::relinkTransitionsAmongCopies(const SegmentList &copies)
{
    for (const SegmentPtr &copy : copies) {
        const auto transition = asTransition(copy);
        if (!transition)
            continue;
        if (transition->hasToSegment()) {
            const SegmentPtr to = findSegmentWithUID(transition->toSegmentUID(), copies);
            transition->resolveToSegment(to);
            if (to)
                to->setInTransition(transition);
        }
        if (transition->hasFromSegment()) {
            const SegmentPtr from = findSegmentWithUID(transition->fromSegmentUID(), copies);
            transition->resolveFromSegment(from);
            if (from)
                from->setOutTransition(transition);
        }
    }
}

// --- Maximum duration ------------------------------------------------------------------------------

plat::MediaTime GroupSegment::maxTransitionDurationFromSegment(const SegmentPtr &from, const SegmentPtr &to,
                                                               bool rippleTrim, unsigned participation) const
{
    if (from && to) {
        MediaTime a = maxTransitionDurationFromSegment(from, nullptr, false, participation);
        if (!hasUnlimitedSource(from)) {
            const MediaTime spare = spareMediaAfter(from);
            a = rippleTrim ? MediaTime::minimum(a, factored(spare + a, (participation & 1u) != 0))
                           : MediaTime::minimum(a, spare);
        }
        MediaTime b = maxTransitionDurationFromSegment(nullptr, to, false, participation);
        if (!hasUnlimitedSource(to)) {
            const MediaTime spare = spareMediaBefore(to);
            b = rippleTrim ? MediaTime::minimum(b, factored(spare + b, (participation & 2u) != 0))
                           : MediaTime::minimum(b, spare);
        }
        return MediaTime::minimum(a, b).multiply(2);
    }
    MediaTime answer = MediaTime::zero();
    if (from) {
        // An in-transition already there leaves the room behind it.
        if (const auto in = from->inTransition())
            return from->targetTimeRangeEnd()
                   - MediaTime::maximum(in->targetTimeRangeEnd(), from->targetTimeRangeStart());
        answer = from->duration();
    } else if (to) {
        if (const auto out = to->outTransition())
            return MediaTime::minimum(out->targetTimeRangeStart(), to->targetTimeRangeEnd())
                   - to->targetTimeRangeStart();
        answer = to->duration();
    }
    return participation != 0 ? answer.multiplyByRatio(1, 2) : answer;
}

// --- Validation --------------------------------------------------------------------------------------

bool GroupSegment::validateTransitionFromSegment(const SegmentPtr &from, const SegmentPtr &to,
                                                 const plat::MediaTime &duration, bool flexibleDuration,
                                                 unsigned participation, bool *rippleTrim, plat::ErrorPtr *error) const
{
    const bool trimAllowed = rippleTrim && *rippleTrim;
    if (trimAllowed)
        *rippleTrim = false;
    const MediaTime maximum = maxTransitionDurationFromSegment(from, to, trimAllowed, participation);
    const MediaTime length = flexibleDuration ? MediaTime::minimum(duration, maximum) : duration;
    const MediaTime minimum = TransitionSegment::minimumTransitionDuration();
    if (!length.isValid() || length < minimum) {
        ErrorDomain::setError(error, "Transitions must be at least %.1f seconds long", minimum.seconds());
        return false;
    }
    if (from && to) {
        if (from->zOrder() != to->zOrder()) {
            ErrorDomain::setError(error, "Segments must be on the same track to have a transition");
            return false;
        }
        if (!touchWithinAMillisecond(to->targetTimeRangeStart(), from->targetTimeRangeEnd())) {
            ErrorDomain::setError(error, "Segments must be next to each other to have a transition");
            return false;
        }
        if (maximum < length) {
            ErrorDomain::setError(error, "Segments are not long enough for transition");
            return false;
        }
        const MediaTime half = length.multiplyByRatio(1, 2);
        if (!hasUnlimitedSource(from) && spareMediaAfter(from) < half) {
            if (!trimAllowed) {
                ErrorDomain::setError(error, "The source segment does not have enough source media for a transition");
                return false;
            }
            *rippleTrim = true;
        }
        if (hasUnlimitedSource(to) || spareMediaBefore(to) >= half)
            return true;
        if (!trimAllowed) {
            ErrorDomain::setError(error, "The destination segment does not have enough source media for a transition");
            return false;
        }
        *rippleTrim = true;
        return true;
    }
    if (from || to) {
        if (maximum >= length)
            return true;
        ErrorDomain::setError(error, "Segment not long enough for transition");
        return false;
    }
    ErrorDomain::setError(error, "Transitions must be on segments");
    return false;
}

bool GroupSegment::validateTransitionFromSegment(const SegmentPtr &from, const SegmentPtr &to,
                                                 const plat::MediaTime &duration, bool flexibleDuration,
                                                 bool *rippleTrim, plat::ErrorPtr *error) const
{
    return validateTransitionFromSegment(from, to, duration, flexibleDuration, 0u, rippleTrim, error);
}

bool GroupSegment::validateTransitionFromSegmentWithFlexibleDuration(const SegmentPtr &from, const SegmentPtr &to,
                                                                     const plat::MediaTime &duration, bool *rippleTrim,
                                                                     plat::ErrorPtr *error) const
{
    return validateTransitionFromSegment(from, to, duration, true, 0u, rippleTrim, error);
}

// --- Ripple trim ------------------------------------------------------------------------------------------

bool GroupSegment::rippleTrimIfNeededForTransitionFrom(const SegmentPtr &from, const SegmentPtr &to,
                                                       const plat::MediaTime &duration, plat::ErrorPtr *error)
{
    if (!from || !to)
        return ErrorDomain::setError(error, kErrorNilArgument) && false;
    const MediaTime half = duration.multiplyByRatio(1, 2);
    if (!hasUnlimitedSource(from)) {
        const MediaTime need = half - spareMediaAfter(from);
        if (need > MediaTime::zero() && !rippleTrimSegment(from, MediaTime::zero(), need, error))
            return false;
    }
    if (hasUnlimitedSource(to))
        return true;
    const MediaTime need = half - spareMediaBefore(to);
    if (need > MediaTime::zero() && !rippleTrimSegment(to, need, MediaTime::zero(), error))
        return false;
    return true;
}

// --- Creation ------------------------------------------------------------------------------------------------

std::shared_ptr<TransitionSegment> GroupSegment::addTransitionFromSegment(const SegmentPtr &from, const SegmentPtr &to,
                                                                          const plat::MediaTime &duration,
                                                                          bool flexibleDuration, bool rippleTrim,
                                                                          unsigned participation, plat::ErrorPtr *error)
{
    ModelLockGuard lock;
    bool trim = rippleTrim;
    if (!validateTransitionFromSegment(from, to, duration, flexibleDuration, participation, &trim, error))
        return nullptr;
    MediaTime length = duration;
    if (flexibleDuration)
        length = MediaTime::minimum(length, maxTransitionDurationFromSegment(from, to, trim, participation));

    std::shared_ptr<TransitionSegment> transition;
    if (from && to) {
        if (trim && !rippleTrimIfNeededForTransitionFrom(from, to, length, error))
            return nullptr;
        const MediaTime start = from->targetTimeRangeEnd() - length.multiplyByRatio(1, 2);
        transition = TransitionSegment::transitionSegmentFrom(from, to, plat::MediaTimeRange(start, length));
    } else if (from) {
        if (const auto existing = from->outTransition())
            removeSegment(existing);
        transition = TransitionSegment::transitionSegmentFrom(
            from, nullptr, plat::MediaTimeRange(from->targetTimeRangeEnd() - length, length));
    } else {
        if (const auto existing = to->inTransition())
            removeSegment(existing);
        transition = TransitionSegment::transitionSegmentFrom(nullptr, to,
                                                              plat::MediaTimeRange(to->targetTimeRangeStart(), length));
    }
    if (!addSegmentWithZOrder(transition, transition->zOrder(), error))
        return nullptr;
    return transition;
}

std::shared_ptr<TransitionSegment> GroupSegment::addTransitionFromSegment(const SegmentPtr &from, const SegmentPtr &to,
                                                                          const plat::MediaTime &duration,
                                                                          bool flexibleDuration, bool rippleTrim,
                                                                          plat::ErrorPtr *error)
{
    return addTransitionFromSegment(from, to, duration, flexibleDuration, rippleTrim, 0u, error);
}

std::shared_ptr<TransitionSegment> GroupSegment::addTransitionFromSegmentWithFlexibleDuration(
    const SegmentPtr &from, const SegmentPtr &to, const plat::MediaTime &duration, bool rippleTrim,
    plat::ErrorPtr *error)
{
    return addTransitionFromSegment(from, to, duration, true, rippleTrim, 0u, error);
}

std::shared_ptr<TransitionSegment> GroupSegment::addTransitionInToSegment(const SegmentPtr &segment,
                                                                          const plat::MediaTime &duration,
                                                                          plat::ErrorPtr *error)
{
    return addTransitionFromSegment(nullptr, segment, duration, true, false, 0u, error);
}

std::shared_ptr<TransitionSegment> GroupSegment::addTransitionOutFromSegment(const SegmentPtr &segment,
                                                                             const plat::MediaTime &duration,
                                                                             plat::ErrorPtr *error)
{
    return addTransitionFromSegment(segment, nullptr, duration, true, false, 0u, error);
}

// --- Paste -------------------------------------------------------------------------------------------------------

std::shared_ptr<TransitionSegment> GroupSegment::pasteTransitionSegment(
    const std::shared_ptr<TransitionSegment> &transition, const SegmentPtr &ontoSegment,
    const plat::MediaTime &duration, plat::ErrorPtr *error)
{
    if (!transition || !ontoSegment) {
        ErrorDomain::setError(error, kErrorNilArgument);
        return nullptr;
    }
    // The transition goes into the project the segment belongs to (this
    // group when it stands alone).
    std::shared_ptr<GroupSegment> target = project();
    if (!target)
        target = sharedGroup();

    if (const auto droppedOn = asTransition(ontoSegment)) {
        auto made = target->addTransitionFromSegment(droppedOn->fromSegment(), droppedOn->toSegment(), duration, true,
                                                     false, 0u, error);
        if (!made)
            return nullptr;
        made->copyTransitionPropertiesFrom(*transition);
        // An in- or out-transition dropped on was replaced by the new one already.
        if (droppedOn->owningGroup())
            target->removeSegment(droppedOn);
        return made;
    }
    if (ontoSegment->isSpecial()) {
        ErrorDomain::setError(error,
                              "A transition segment can only be pasted on a transition segment or normal segment");
        return nullptr;
    }
    const SegmentPtr from = transition->hasFromSegment() ? ontoSegment : nullptr;
    const SegmentPtr to = transition->hasToSegment() ? ontoSegment : nullptr;
    auto made = target->addTransitionFromSegment(from, to, duration, true, false, 0u, error);
    if (!made)
        return nullptr;
    made->copyTransitionPropertiesFrom(*transition);
    return made;
}

// --- Removing broken transitions ------------------------------------------------------------------------------

GroupSegment::SegmentList GroupSegment::removeInvalidTransitions(const SegmentList &segments,
                                                                 bool splitBetweenTransitions)
{
    SegmentList broken;
    auto collect = [&broken](const SegmentPtr &segment) {
        const auto transition = asTransition(segment);
        if (transition && !transition->isValid() && std::find(broken.begin(), broken.end(), segment) == broken.end())
            broken.push_back(segment);
    };
    for (const SegmentPtr &segment : segments) {
        if (!segment)
            continue;
        collect(segment->inTransition());
        collect(segment->outTransition());
        collect(segment);
    }
    if (broken.empty())
        return {};

    // Their segments, taken before the removal unbinds them.
    struct Former
    {
        std::shared_ptr<TransitionSegment> transition;
        SegmentPtr from;
        SegmentPtr to;
    };
    std::vector<Former> formers;
    for (const SegmentPtr &segment : broken) {
        const auto transition = asTransition(segment);
        formers.push_back({transition, transition->fromSegment(), transition->toSegment()});
    }
    removeSegments(broken);

    if (splitBetweenTransitions) {
        for (const Former &former : formers) {
            if (former.transition->isContainedInSegment() || !former.from || !former.to)
                continue;
            const MediaTime half = former.transition->halfDuration();
            plat::ErrorPtr error;
            if (auto in = addTransitionInToSegment(former.to, half, &error))
                in->copyTransitionPropertiesFrom(*former.transition);
            else
                QLXLogInArea(kLoggingTransitions, kQLXLogFlagError, kQLXLogAsync,
                             "Error splitting between transition %@ into in transition: %@",
                             former.transition->description(), error ? error->description() : QString());
            error.reset();
            if (auto out = addTransitionOutFromSegment(former.from, half, &error))
                out->copyTransitionPropertiesFrom(*former.transition);
            else
                QLXLogInArea(kLoggingTransitions, kQLXLogFlagError, kQLXLogAsync,
                             "Error splitting between transition %@ into out transition: %@",
                             former.transition->description(), error ? error->description() : QString());
        }
    }
    return broken;
}

// --- Transitions across a split ------------------------------------------------------------------------------

void GroupSegment::repositionTransitionSegmentsForSplitSegment(const SegmentPtr &left, const SegmentPtr &right,
                                                               bool splitTransitionSegments)
{
    if (!left || !right)
        return;
    ModelLockGuard lock;
    const auto oldIn = asTransition(left->inTransition());
    const auto oldOut = asTransition(left->outTransition());

    // The rest of a shortened transition goes into the right part.
    auto addRemainder = [&](const std::shared_ptr<TransitionSegment> &old, const MediaTime &made, const char *what) {
        if (!splitTransitionSegments || made >= old->duration())
            return;
        plat::ErrorPtr error;
        const SegmentPtr from = old->isContainedInSegment() ? nullptr : left;
        if (auto rest = addTransitionFromSegment(from, right, old->duration() - made, true, false, &error))
            rest->copyTransitionPropertiesFrom(*old);
        else
            QLXLogInArea(kLoggingTransitions, kQLXLogFlagInfo, kQLXLogAsync,
                         "Can't add split %s transition during split for segment %@: %@", what, left->description(),
                         error ? error->description() : QString());
    };

    if (oldIn) {
        const SegmentPtr oldFrom = oldIn->fromSegment();
        removeSegment(oldIn);
        plat::ErrorPtr error;
        MediaTime made = MediaTime::zero();
        if (auto again = addTransitionFromSegment(oldFrom, left, oldIn->duration(), true, false, &error)) {
            again->copyTransitionPropertiesFrom(*oldIn);
            made = again->duration();
        } else {
            QLXLogInArea(kLoggingTransitions, kQLXLogFlagError, kQLXLogAsync,
                         "Can't add in transition during split for segment %@: %@", left->description(),
                         error ? error->description() : QString());
        }
        addRemainder(oldIn, made, "in");
    }
    if (oldOut) {
        const SegmentPtr oldTo = oldOut->toSegment();
        if (oldOut->owningGroup())
            removeSegment(oldOut);
        plat::ErrorPtr error;
        MediaTime made = MediaTime::zero();
        if (auto again = addTransitionFromSegment(right, oldTo, oldOut->duration(), true, false, &error)) {
            again->copyTransitionPropertiesFrom(*oldOut);
            made = again->duration();
        } else {
            QLXLogInArea(kLoggingTransitions, kQLXLogFlagError, kQLXLogAsync,
                         "Can't add out transition during split for segment %@: %@", left->description(),
                         error ? error->description() : QString());
        }
        addRemainder(oldOut, made, "out");
    }
}

// --- Transitions among pasted segments ------------------------------------------------------------------------

bool GroupSegment::recreatePastedTransitions(const SegmentList &transitions, const SegmentCounterpart &counterpart,
                                             SegmentList &result, plat::ErrorPtr *error)
{
    for (const SegmentPtr &segment : transitions) {
        const auto old = asTransition(segment);
        if (!old)
            continue;
        SegmentPtr from;
        SegmentPtr to;
        if (old->hasFromSegment() && !(from = counterpart(old->fromSegment())))
            continue;
        if (old->hasToSegment() && !(to = counterpart(old->toSegment())))
            continue;
        auto made = addTransitionFromSegment(from, to, old->duration(), false, false, error);
        if (!made)
            return false;
        made->copyTransitionPropertiesFrom(*old);
        result.push_back(made);
    }
    return true;
}

// --- Transitions on a replacement --------------------------------------------------------------------------------

bool GroupSegment::recreateTransitionsOnReplacement(const SegmentPtr &replacement, const SegmentPtr &oldInTransition,
                                                    const SegmentPtr &oldOutTransition, plat::ErrorPtr *error)
{
    if (!replacement)
        return true;
    bool result = true;
    if (const auto oldIn = asTransition(oldInTransition)) {
        if (auto made = addTransitionFromSegmentWithFlexibleDuration(oldIn->fromSegment(), replacement,
                                                                     oldIn->duration(), false, error))
            made->copyTransitionPropertiesFrom(*oldIn);
        else
            result = false;
    }
    if (const auto oldOut = asTransition(oldOutTransition)) {
        if (auto made = addTransitionFromSegmentWithFlexibleDuration(replacement, oldOut->toSegment(),
                                                                     oldOut->duration(), false, error))
            made->copyTransitionPropertiesFrom(*oldOut);
        else
            result = false;
    }
    return result;
}
