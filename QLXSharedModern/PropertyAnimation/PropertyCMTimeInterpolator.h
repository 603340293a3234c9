#pragma once
// Blends media times (plat::MediaTime values): a + (b - a) x fraction with
// the media-time subtraction, multiplication by a double and addition, so the
// result's timescale follows their rules.
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/PropertyAnimation/PropertyInterpolator.h"

#include "Platform/Media/MediaTime.h"

class QLXSHAREDMODERN_EXPORT PropertyCMTimeInterpolator : public PropertyInterpolator
{
public:
    std::shared_ptr<PropertyInterpolator> copy() const override;

    // Whether the time is valid.
    bool canInterpolate(const plat::MediaTime &time) const;
    // a + (b - a) x percentage (the fraction is used as given).
    plat::MediaTime interpolateBetweenCMTime(const plat::MediaTime &a, const plat::MediaTime &b,
                                             float percentage) const;
    // Both values must be media times (kCantSupportException for objects,
    // kBadTypeException for other values); the blend with the limited
    // fraction.
    QVariant interpolateBetween(const QVariant &first, const QVariant &second, float percentage) const override;
    // The invocation must return a media time (kBadTypeException); the
    // value's time (the invalid time for an invalid value) becomes its
    // return value.
    void setReturnValueOf(PropertyInvocation &invocation, const QVariant &currentValue) const override;
    // A valid media time.
    bool canInterpolateValue(const QVariant &value) const override;

protected:
    // Checks that the value is a plain value of the type encoding.
    void validateTimeValue(const QVariant &value, const QByteArray &typeEncoding) const;
};
