#pragma once
// Which values count as numbers when a QVariant holds them: settings, property
// lists, dictionaries and key-frame values all read numbers by this one rule.
//
// A number is a bool (true and false are the numbers 1 and 0, as settings and
// property lists keep them), any C++ integer type from char to unsigned long
// long, float or double. Characters (QChar), texts, enumerations and null or
// invalid values are not numbers, even when they convert to one.
//
// Threads: stateless; any thread.
#include "PlatformFoundationExport.h"

#include <QtCore/QVariant>

namespace plat {

// Whether the value holds a number (see above).
PLAT_FOUNDATION_EXPORT bool variantIsNumber(const QVariant &value);
// Whether a meta-type id names a number type (see above).
PLAT_FOUNDATION_EXPORT bool metaTypeIsNumber(int metaTypeId);
// Whether a meta-type id names a C++ integer type, char to unsigned long
// long; bool and floating-point types are not integers.
PLAT_FOUNDATION_EXPORT bool metaTypeIsInteger(int metaTypeId);

} // namespace plat
