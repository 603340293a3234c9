#pragma once
// The values keyframes hold, in a QVariant:
//   numbers      any QVariant plat::variantIsNumber() accepts
//   QLXVector3   a plat::CodingPtr holding a QLXVector3
//   PositionAndScale  a plat::CodingPtr holding a PositionAndScale
//   media times  a plat::MediaTime or a plat::MediaTimeRange
// and how they compare, hash, describe and copy. Numbers compare by value
// (1 equals 1.0); objects by their own equality; media times by
// plat::MediaTime's.
//
// Threads: stateless; any thread (the objects themselves belong to their
// owners' threads).
#include "QLXSharedModernExport.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <cstdint>
#include <memory>

class PositionAndScale;
class QLXVector3;

namespace KeyframeValues {

// The kinds of value a container can interpolate; None for anything else
// (an invalid value, text, collections, other objects). Numbers of any C
// type are one kind.
enum class Kind { None, Number, Vector, PositionAndScale, MediaTime, MediaTimeRange };
QLXSHAREDMODERN_EXPORT Kind kindOf(const QVariant &value);
// The vector (position with scale) a value holds, or null.
QLXSHAREDMODERN_EXPORT std::shared_ptr<QLXVector3> vectorValue(const QVariant &value);
QLXSHAREDMODERN_EXPORT std::shared_ptr<PositionAndScale> positionAndScaleValue(const QVariant &value);
// The values as QVariants (a null object gives an invalid QVariant).
QLXSHAREDMODERN_EXPORT QVariant fromVector(const std::shared_ptr<QLXVector3> &vector);
QLXSHAREDMODERN_EXPORT QVariant fromPositionAndScale(const std::shared_ptr<PositionAndScale> &value);

// Both invalid, the same object, or equal values of one kind.
QLXSHAREDMODERN_EXPORT bool isEqual(const QVariant &a, const QVariant &b);
// Agrees with isEqual.
QLXSHAREDMODERN_EXPORT std::uint64_t hash(const QVariant &value);
// A number's shortest decimal text ("0.5", "1"), an object's description,
// "(null)" for an invalid value.
QLXSHAREDMODERN_EXPORT QString description(const QVariant &value);
// The name of the value's class in messages: "QLXVector3", "double", "(null)".
QLXSHAREDMODERN_EXPORT QString className(const QVariant &value);
// A copy that shares nothing mutable (vectors and positions are copied).
QLXSHAREDMODERN_EXPORT QVariant copy(const QVariant &value);

} // namespace KeyframeValues
