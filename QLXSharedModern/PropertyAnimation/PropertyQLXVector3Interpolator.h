#pragma once
// Blends QLXVector3 values: first + (second - first) x fraction with the
// vector's own operations (each copies its receiver and writes through the
// setters, so a locked first vector yields an unchanged copy of itself).
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/PropertyAnimation/PropertyInterpolator.h"

class QLXSHAREDMODERN_EXPORT PropertyQLXVector3Interpolator : public PropertyInterpolator
{
public:
    std::shared_ptr<PropertyInterpolator> copy() const override;
    bool canInterpolateValue(const QVariant &value) const override;
    // Both values must be vectors (kCantSupportException); a new vector.
    QVariant interpolateBetween(const QVariant &first, const QVariant &second, float percentage) const override;
};
