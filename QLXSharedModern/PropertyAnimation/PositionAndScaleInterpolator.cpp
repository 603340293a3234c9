#include "QLXSharedModern/PropertyAnimation/PositionAndScaleInterpolator.h"

#include "QLXSharedModern/Keyframing/KeyframeValues.h"
#include "QLXSharedModern/Vector/PositionAndScale.h"

std::shared_ptr<PropertyInterpolator> PositionAndScaleInterpolator::copy() const
{
    return std::make_shared<PositionAndScaleInterpolator>();
}

bool PositionAndScaleInterpolator::canInterpolateValue(const QVariant &value) const
{
    return KeyframeValues::positionAndScaleValue(value) != nullptr;
}

QVariant PositionAndScaleInterpolator::interpolateBetween(const QVariant &first, const QVariant &second,
                                                          float percentage) const
{
    const KeyframeValueClass positionClass = KeyframeValueClass::objectOf<PositionAndScale>();
    validateObject(first, positionClass);
    validateObject(second, positionClass);
    const auto a = KeyframeValues::positionAndScaleValue(first);
    const auto b = KeyframeValues::positionAndScaleValue(second);
    const QPointF pa = a->position();
    const QPointF pb = b->position();
    const double x = PropertyInterpolator::interpolateBetween(pa.x(), pb.x(), percentage).toDouble();
    const double y = PropertyInterpolator::interpolateBetween(pa.y(), pb.y(), percentage).toDouble();
    const double scale = PropertyInterpolator::interpolateBetween(a->scale(), b->scale(), percentage).toDouble();
    return KeyframeValues::fromPositionAndScale(PositionAndScale::positionWithScale(QPointF(x, y), scale));
}
