#pragma once
// Blends PositionAndScale values: x, y and scale each as numbers.
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/PropertyAnimation/PropertyInterpolator.h"

class QLXSHAREDMODERN_EXPORT PositionAndScaleInterpolator : public PropertyInterpolator
{
public:
    std::shared_ptr<PropertyInterpolator> copy() const override;
    bool canInterpolateValue(const QVariant &value) const override;
    // Both values must be PositionAndScale (kCantSupportException); a new one.
    QVariant interpolateBetween(const QVariant &first, const QVariant &second, float percentage) const override;
};
