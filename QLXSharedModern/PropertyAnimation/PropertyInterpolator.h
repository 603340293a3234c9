#pragma once
// Blends two values of one kind by a fraction, and hands a value back as the
// return value of a getter call. This class blends numbers (as doubles); its
// subclasses blend media times and ranges, QLXVector3 and PositionAndScale
// values. PropertyInterpolatorFactory picks the class from a value.
//
// Every blend first limits the fraction to 0...1 (NaN counts as 1). Wrong
// value kinds throw named plat::Exceptions: kCantSupportException and
// kBadTypeException in the blends, kBadValueTypeException and
// kBadTypeException when setting return values; nothing is changed then.
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/PropertyAnimation/KeyframeValueClass.h"
#include "QLXSharedModern/PropertyAnimation/PropertyInvocation.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>

class QLXSHAREDMODERN_EXPORT PropertyInterpolator
{
public:
    static const QString kCantSupportException; // "CantSupport"
    static const QString kBadTypeException; // "BadType"
    static const QString kBadValueTypeException; // "BadValueType"

    PropertyInterpolator();
    virtual ~PropertyInterpolator();

    // A new interpolator of this object's class.
    virtual std::shared_ptr<PropertyInterpolator> copy() const;

    // Throws kCantSupportException ("Don't know how to handle types of %@.
    // Expected objects to be of type %@") unless the value is of the class.
    void validateObject(const QVariant &value, const KeyframeValueClass &expected) const;
    // Throws kBadTypeException ("Cant interpolate %@ (type %s). It's not of
    // type CMTime.") unless the value has exactly this type encoding.
    void validateNSValueObject(const QVariant &value, const QByteArray &typeEncoding) const;
    // Throws kBadTypeException ("Can't process invocation %s - return type %s.
    // Expected a return type of %s.") unless the invocation's return type is
    // exactly `expecting`.
    void validateReturnType(const PropertyInvocation &invocation, const QByteArray &expecting) const;

    // first + (second - first) x fraction, both numbers; a double.
    virtual QVariant interpolateBetween(const QVariant &first, const QVariant &second, float percentage) const;
    // The number converted to the invocation's return type (by its first
    // character: B bool, c char, C unsigned char, s short, S unsigned short,
    // i int, I unsigned int, l long, L unsigned long, q long long, Q unsigned
    // long long, f float, d double, @ the number itself; integers are
    // truncated toward zero and saturate). A value that is not a number
    // throws kBadValueTypeException ("Trying to get return value of type %@.
    // Only support NSNumber types"); return types #, *, :, v and structures
    // throw kBadTypeException ("Can't process object %@ - type %c. Don't know
    // how").
    virtual void setReturnValueOf(PropertyInvocation &invocation, const QVariant &currentValue) const;
    // True for a number.
    virtual bool canInterpolateValue(const QVariant &value) const;

protected:
    // The fraction limited to 0...1; NaN gives 1.
    static float limitedFraction(float percentage);
};
