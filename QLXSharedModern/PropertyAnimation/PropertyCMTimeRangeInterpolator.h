#pragma once
// Blends media time ranges (plat::MediaTimeRange values) by their starts and
// their ends (start + duration), each as PropertyCMTimeInterpolator blends
// times.
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/PropertyAnimation/PropertyCMTimeInterpolator.h"

class QLXSHAREDMODERN_EXPORT PropertyCMTimeRangeInterpolator : public PropertyCMTimeInterpolator
{
public:
    std::shared_ptr<PropertyInterpolator> copy() const override;

    // Both values must be ranges; the range from the blended start to the
    // blended end, with the limited fraction.
    QVariant interpolateBetween(const QVariant &first, const QVariant &second, float percentage) const override;
    // The invocation must return a range; the value's range (the invalid
    // range for an invalid value) becomes its return value.
    void setReturnValueOf(PropertyInvocation &invocation, const QVariant &currentValue) const override;
    // A range whose start and duration are valid; a range that is not logs
    // "Whaa" (info level) and gives false; other values give false.
    bool canInterpolateValue(const QVariant &value) const override;
};
