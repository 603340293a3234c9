#pragma once
// Picks the interpolator for a kind of value.
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QVariant>

#include <memory>

class PropertyInterpolator;

class QLXSHAREDMODERN_EXPORT PropertyInterpolatorFactory
{
public:
    static const QString kDunnoHowException; // "DunnoHow"

    PropertyInterpolatorFactory() = delete;

    // The type encoding of a plain value (numbers as their C type: "d", "f",
    // "i", "q", "c" for bool, ...; media times and ranges as
    // PropertyInvocation's encodings); empty for objects and other values.
    static QByteArray typeEncodingOf(const QVariant &value);
    // Whether the value is a plain value of exactly that type encoding.
    static bool valueObject(const QVariant &value, const QByteArray &typeEncoding);
    // A new interpolator for the value's kind, tested in this order: numbers,
    // QLXVector3, PositionAndScale, media times, media time ranges. Anything
    // else (an invalid value included) throws kDunnoHowException ("Dont know
    // how to interpolate values of type %@").
    static std::shared_ptr<PropertyInterpolator> interpolatorFor(const QVariant &value);
};
