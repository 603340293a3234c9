// Ripple trim: a member gives up time at its start or end and everything
// after it moves earlier by the same amount, so no gap opens.
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedEditing/Source/Model/ModelLock.h"
#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueue.h"

#include "Platform/Foundation/Format.h"

#include <algorithm>

namespace {

// At or after the reference, or at most 1 ms before it.
bool atOrAfterWithTolerance(const plat::MediaTime &time, const plat::MediaTime &reference)
{
    return reference - time <= plat::MediaTime::make(1, 1000);
}

bool isPositive(const plat::MediaTime &time) { return time.isValid() && time > plat::MediaTime::zero(); }

// Holds redraw delivery for the life of the trim and releases it on every
// way out, so the count is balanced whatever happens.
class CoalesceHold
{
public:
    CoalesceHold(const char *method, int line)
        : m_method(method)
        , m_line(line)
    {
        RedrawQueue::defaultRedrawQueue()->incrementCoalesceCount(label("Ripple trimming segments"));
    }
    ~CoalesceHold() { RedrawQueue::defaultRedrawQueue()->decrementCoalesceCount(label("Ripple trimming segments")); }
    CoalesceHold(const CoalesceHold &) = delete;
    CoalesceHold &operator=(const CoalesceHold &) = delete;

private:
    QString label(const char *text) const
    {
        return plat::format("%s:%d (%s) - %@", __FILE__, m_line, m_method, QString::fromLatin1(text));
    }
    const char *m_method;
    int m_line;
};

} // namespace

bool GroupSegment::rippleTrimSegment(const SegmentPtr &segment, const plat::MediaTime &leftByAmount,
                                     const plat::MediaTime &rightByAmount, plat::ErrorPtr *error)
{
    if (!segment)
        return false;
    CoalesceHold hold(__func__, __LINE__);
    ModelLockGuard lock;

    // Followers on every track, taken before anything moves.
    const plat::MediaTime trimmedEnd = segment->targetTimeRange().end();
    const SegmentPtr outTransition = segment->outTransition();
    SegmentList followers;
    for (const SegmentPtr &member : sortByTargetStartTime(segments())) {
        if (member == segment)
            continue;
        if (member == outTransition || atOrAfterWithTolerance(member->targetTimeRange().start(), trimmedEnd))
            followers.push_back(member);
    }

    plat::MediaTimeRange source = segment->sourceTimeRange();
    plat::MediaTimeRange target = segment->targetTimeRange();
    if (isPositive(leftByAmount)) {
        source = plat::MediaTimeRange(source.start() + leftByAmount, source.duration() - leftByAmount);
        target = plat::MediaTimeRange(target.start(), target.duration() - leftByAmount);
    }
    if (isPositive(rightByAmount)) {
        source = plat::MediaTimeRange(source.start(), source.duration() - rightByAmount);
        target = plat::MediaTimeRange(target.start(), target.duration() - rightByAmount);
    }
    if (!segment->setTargetRange(target, source, error))
        return false;

    const plat::MediaTime total = leftByAmount + rightByAmount;
    if (!isPositive(total))
        return true;
    const SegmentSet followerSet(followers.begin(), followers.end());
    if (!moveOffsetOfAllSegmentsInGroupBy(total, false, error,
                                          [&](const SegmentPtr &member) { return followerSet.count(member) > 0; }))
        return false;

    // A follower that now overlaps climbs to the first track that takes it;
    // every failing track holds a member, so members + 1 tries suffice.
    const std::size_t limit = numSegments() + 1;
    for (const SegmentPtr &follower : followers) {
        int z = follower->zOrder();
        for (std::size_t tries = 0; tries <= limit && !verifySegment(follower, z, {}); ++tries)
            ++z;
        if (z != follower->zOrder())
            follower->setZOrderWithNoValidation(z);
    }
    RedrawQueue::defaultRedrawQueue()->queueRedrawNotificationWithReason(RedrawReason::reasonWithFlags(
        kRedrawSegmentsMoved | kRedrawSegmentsMovedInZOrder, true, QString::fromLatin1(__func__), __FILE__, __LINE__));
    return true;
}
