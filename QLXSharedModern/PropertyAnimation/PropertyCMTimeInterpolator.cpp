#include "QLXSharedModern/PropertyAnimation/PropertyCMTimeInterpolator.h"

std::shared_ptr<PropertyInterpolator> PropertyCMTimeInterpolator::copy() const
{
    return std::make_shared<PropertyCMTimeInterpolator>();
}

bool PropertyCMTimeInterpolator::canInterpolate(const plat::MediaTime &time) const { return time.isValid(); }

plat::MediaTime PropertyCMTimeInterpolator::interpolateBetweenCMTime(const plat::MediaTime &a, const plat::MediaTime &b,
                                                                     float percentage) const
{
    return a.add(b.subtract(a).multiplyByFloat64(static_cast<double>(percentage)));
}

void PropertyCMTimeInterpolator::validateTimeValue(const QVariant &value, const QByteArray &typeEncoding) const
{
    validateObject(value, KeyframeValueClass::plainValue());
    validateNSValueObject(value, typeEncoding);
}

QVariant PropertyCMTimeInterpolator::interpolateBetween(const QVariant &first, const QVariant &second,
                                                        float percentage) const
{
    validateTimeValue(first, PropertyInvocation::kMediaTimeTypeEncoding);
    validateTimeValue(second, PropertyInvocation::kMediaTimeTypeEncoding);
    return QVariant::fromValue(interpolateBetweenCMTime(first.value<plat::MediaTime>(), second.value<plat::MediaTime>(),
                                                        limitedFraction(percentage)));
}

void PropertyCMTimeInterpolator::setReturnValueOf(PropertyInvocation &invocation, const QVariant &currentValue) const
{
    validateReturnType(invocation, PropertyInvocation::kMediaTimeTypeEncoding);
    if (!currentValue.isValid()) {
        invocation.setReturnValue(QVariant::fromValue(plat::MediaTime()));
        return;
    }
    validateTimeValue(currentValue, PropertyInvocation::kMediaTimeTypeEncoding);
    invocation.setReturnValue(currentValue);
}

bool PropertyCMTimeInterpolator::canInterpolateValue(const QVariant &value) const
{
    return value.metaType() == QMetaType::fromType<plat::MediaTime>() && value.value<plat::MediaTime>().isValid();
}
