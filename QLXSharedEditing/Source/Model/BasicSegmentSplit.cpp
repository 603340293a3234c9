// Cutting a segment in two, and the overlap repair that ends a split.
#include "QLXSharedEditing/Source/Model/BasicSegment.h"

#include "QLXSharedEditing/Source/Geometry/TimeTolerance.h"
#include "QLXSharedEditing/Source/Geometry/ZephroGeometryUtils.h"
#include "QLXSharedEditing/Source/Model/Effects/BasicEffect.h"
#include "QLXSharedEditing/Source/Model/Effects/SimpleEffectRamp.h"
#include "QLXSharedEditing/Source/Model/GroupSegment.h"

#include "QLXSharedModern/Categories/StringCMTimeAdditions.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "QLXShared/Source/Logging/QLXLog.h"

using plat::MediaTime;
using plat::MediaTimeRange;

namespace {

bool overlap(const MediaTimeRange &a, const MediaTimeRange &b)
{
    const MediaTimeRange both = a.intersectionWith(b);
    return both.isValid() && both.duration().compare(MediaTime::zero()) > 0;
}

} // namespace

std::shared_ptr<BasicSegment> BasicSegment::createDeepCopyWithRange(const MediaTimeRange &range,
                                                                    plat::ErrorPtr *error) const
{
    const MediaTimeRange inside = CMTimeRangeClampToRange(range, targetTimeRange());
    if (!inside.isValid() || inside.duration().compare(MediaTime::zero()) == 0)
        return nullptr;
    auto copy = copySegment();
    if (!copy)
        return nullptr;
    copy->setUid(generateUuidString());
    if (!copy->clampTargetTimeRangeTo(inside, error))
        return nullptr;
    return copy;
}

bool BasicSegment::clampTargetTimeRangeTo(const MediaTimeRange &range, plat::ErrorPtr *error)
{
    if (start().compare(range.start()) < 0 && !setTargetStart(range.start(), error))
        return false;
    if (targetTimeRangeEnd().compare(range.end()) < 0)
        return true;
    return setTargetDuration(range.duration(), error);
}

std::shared_ptr<BasicSegment> BasicSegment::splitAtTargetTime(const MediaTime &time, const MediaTime &spacing,
                                                              plat::ErrorPtr *error)
{
    if (locked())
        return nullptr;
    if (!time.isValid()) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Invalid time");
        return nullptr;
    }
    if (time.compare(MediaTime::zero()) < 0) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Negative time not allowed");
        return nullptr;
    }
    if (!checkTimeIsValidWithinTargetTimeRange(time))
        return nullptr;
    if (time.compare(start()) == 0) {
        plat::ErrorPtr moveError;
        if (!moveTargetOffsetBy(spacing, true, &moveError) && moveError)
            ErrorDomain::setErrorCausedByError(error, kErrorMovingSegment, moveError);
        return nullptr;
    }
    const MediaTime relT = time - start();
    const auto whole = createDeepCopyWithRange(targetTimeRange());
    if (time.compare(targetTimeRangeEnd()) == 0 || !whole)
        return nullptr;

    plat::ErrorPtr copyError;
    const auto left = createDeepCopyWithRange(MediaTimeRange::makeFromTimeToTime(start(), time), &copyError);
    if (!left) {
        if (copyError)
            plat::fail(error, copyError);
        else
            ErrorDomain::setError(error, "We should have gotten a valid left segment!");
        return nullptr;
    }
    const MediaTimeRange rightRange = MediaTimeRange::makeFromTimeToTime(time, targetTimeRangeEnd());
    if (rightRange.duration().compare(MediaTime::zero()) <= 0)
        return nullptr;
    const auto right = createDeepCopyWithRange(rightRange, &copyError);
    if (!right) {
        if (copyError)
            plat::fail(error, copyError);
        else
            ErrorDomain::setError(error, "We should have gotten a valid right segment!");
        return nullptr;
    }
    plat::ErrorPtr moveError;
    if (!right->moveTargetOffsetBy(spacing, true, &moveError)) {
        if (moveError)
            ErrorDomain::setErrorCausedByError(error, kErrorMovingSegment, moveError);
        return nullptr;
    }

    // Up to here the receiver is untouched. A left piece that cannot take its
    // range fails the split and is put back as it was.
    plat::ErrorPtr clampError;
    if (!clampTargetTimeRangeTo(left->targetTimeRange(), &clampError)) {
        copySegmentPropertiesFrom(*whole, std::nullopt, nullptr);
        if (clampError)
            plat::fail(error, clampError);
        else
            ErrorDomain::setError(error, "Cannot shorten %@ to the part before the split", shortDescription());
        return nullptr;
    }

    const MediaTime originalDuration = whole->duration();
    const auto snapshot = effectsMap();
    for (const auto &[effectName, effect] : *snapshot) {
        const auto wholeEffect = whole->effectHavingName(effectName);
        const auto rightEffect = right->effectHavingName(effectName);
        const auto ramp = effect->ramp();
        if (!wholeEffect || !rightEffect || !ramp || !rightEffect->ramp())
            continue;
        const QVariant value = wholeEffect->getObjectValueForTime(relT.seconds());
        ramp->adjustRampsWithSplitTime(relT, value, *ramp, *rightEffect->ramp(), originalDuration);
    }
    verifyAndFixOverlaps(*left, *right);
    right->unselect();
    return right;
}

void BasicSegment::verifyAndFixOverlaps(BasicSegment &leftCopy, BasicSegment &right)
{
    if (overlap(targetTimeRange(), right.targetTimeRange())) {
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Left end and right start overlap. Trying to fix...");
        leftCopy.setTargetDuration(ZephroGeometryUtils::roundedTime(leftCopy.duration()));
        right.setTargetStart(leftCopy.targetTimeRangeEnd());
        if (overlap(targetTimeRange(), right.targetTimeRange()))
            QLXLog(kQLXLogFlagError, kQLXLogAsync, "We still have a problem splitting. The left seg %@ overlaps %@",
                   leftCopy.description(), right.description());
    }

    const auto group = owningGroup();
    const auto rightPtr = right.selfPtr();
    if (!group || !rightPtr || group->verifySegment(rightPtr, right.zOrder(), {}, nullptr))
        return;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync,
           "New right hand side overlaps with something (it shoudln't), trying to fix...");
    std::shared_ptr<BasicSegment> offending;
    for (const auto &segment : group->segments()) {
        if (segment.get() != &right && segment->zOrder() == right.zOrder()
            && overlap(segment->targetTimeRange(), right.targetTimeRange())) {
            offending = segment;
            break;
        }
    }
    if (!offending) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Coulnd't find the segment overlapping with %@. That's weird. Split will now stack.",
               right.description());
        return;
    }
    const MediaTime limit = MediaTime::make(1, 500);
    const MediaTime delta = (offending->start() - right.targetTimeRangeEnd()).absoluteValue();
    if (delta.compare(limit) >= 0) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync,
               "Found overlapping offending segment: %@, but it's not with %@ of the end... will stack",
               offending->description(), StringCMTimeAdditions::niceStringForCMTime(limit, 2));
        return;
    }
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Found tiny overlap. Right ends at:%@, colliding starts at:%@. Delta: %@",
           StringCMTimeAdditions::niceStringForCMTime(right.targetTimeRangeEnd(), 15),
           StringCMTimeAdditions::niceStringForCMTime(offending->start(), 15),
           StringCMTimeAdditions::niceStringForCMTime(delta, 15));
    // The cut is computed exactly (rational times): the right piece ends
    // where the colliding segment starts; a kind whose setters round is cut
    // once more by what still overlaps. No loop of guesses.
    right.setTargetDuration(offending->start() - right.start());
    if (overlap(right.targetTimeRange(), offending->targetTimeRange())) {
        const MediaTime remaining = right.targetTimeRangeEnd() - offending->start();
        right.setTargetDuration(right.duration() - remaining);
        QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Reducing duration to %@, to give range of %@...",
               StringCMTimeAdditions::niceStringForCMTime(right.duration(), 5),
               StringCMTimeAdditions::niceStringForCMTimeRange(right.targetTimeRange()));
    }
}

void BasicSegment::adjustSourceSegment(BasicSegment &, BasicSegment &, double opacity)
{
    const auto effect = opacityEffect();
    const auto ramp = effect ? effect->ramp() : nullptr;
    if (ramp)
        ramp->setRamp(0, opacity, opacity, 0, opacity, opacity);
}
