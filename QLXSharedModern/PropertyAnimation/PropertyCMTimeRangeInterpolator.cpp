#include "QLXSharedModern/PropertyAnimation/PropertyCMTimeRangeInterpolator.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Media/MediaTimeRange.h"

std::shared_ptr<PropertyInterpolator> PropertyCMTimeRangeInterpolator::copy() const
{
    return std::make_shared<PropertyCMTimeRangeInterpolator>();
}

QVariant PropertyCMTimeRangeInterpolator::interpolateBetween(const QVariant &first, const QVariant &second,
                                                             float percentage) const
{
    validateTimeValue(first, PropertyInvocation::kMediaTimeRangeTypeEncoding);
    validateTimeValue(second, PropertyInvocation::kMediaTimeRangeTypeEncoding);
    const auto a = first.value<plat::MediaTimeRange>();
    const auto b = second.value<plat::MediaTimeRange>();
    const float fraction = limitedFraction(percentage);
    const plat::MediaTime start = interpolateBetweenCMTime(a.start(), b.start(), fraction);
    const plat::MediaTime end = interpolateBetweenCMTime(a.end(), b.end(), fraction);
    return QVariant::fromValue(plat::MediaTimeRange::makeFromTimeToTime(start, end));
}

void PropertyCMTimeRangeInterpolator::setReturnValueOf(PropertyInvocation &invocation,
                                                       const QVariant &currentValue) const
{
    validateReturnType(invocation, PropertyInvocation::kMediaTimeRangeTypeEncoding);
    if (!currentValue.isValid()) {
        invocation.setReturnValue(QVariant::fromValue(plat::MediaTimeRange()));
        return;
    }
    validateTimeValue(currentValue, PropertyInvocation::kMediaTimeRangeTypeEncoding);
    invocation.setReturnValue(currentValue);
}

bool PropertyCMTimeRangeInterpolator::canInterpolateValue(const QVariant &value) const
{
    if (value.metaType() != QMetaType::fromType<plat::MediaTimeRange>())
        return false;
    const auto range = value.value<plat::MediaTimeRange>();
    if (range.start().isValid() && range.duration().isValid())
        return true;
    QLXLog(kQLXLogFlagInfo, kQLXLogAsync, "Whaa");
    return false;
}
