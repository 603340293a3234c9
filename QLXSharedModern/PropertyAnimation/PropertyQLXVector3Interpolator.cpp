#include "QLXSharedModern/PropertyAnimation/PropertyQLXVector3Interpolator.h"

#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/QLXVector3.h"

std::shared_ptr<PropertyInterpolator> PropertyQLXVector3Interpolator::copy() const
{
    return std::make_shared<PropertyQLXVector3Interpolator>();
}

bool PropertyQLXVector3Interpolator::canInterpolateValue(const QVariant &value) const
{
    return KeyframeValues::vectorValue(value) != nullptr;
}

QVariant PropertyQLXVector3Interpolator::interpolateBetween(const QVariant &first, const QVariant &second,
                                                            float percentage) const
{
    const KeyframeValueClass vectorClass = KeyframeValueClass::objectOf<QLXVector3>();
    validateObject(first, vectorClass);
    validateObject(second, vectorClass);
    const auto a = KeyframeValues::vectorValue(first);
    const auto b = KeyframeValues::vectorValue(second);
    return KeyframeValues::fromVector(a->add(*b->minus(*a)->multiplyComponents(limitedFraction(percentage))));
}
