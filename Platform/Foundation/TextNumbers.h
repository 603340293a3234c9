#pragma once
// Lenient readings of the start of a text, as settings, dictionaries,
// version pieces and stack frames read numbers and flags from texts:
// "  -42px" is -42, "7.3" is 7, "abc" is 0.
//
// Threads: stateless; any thread.
#include "PlatformFoundationExport.h"

#include <QtCore/QStringView>

#include <cstdint>

namespace plat {

// The leading decimal integer: white space skipped, an optional sign, then
// the digits up to the first other character; 0 without digits; saturated to
// the 64-bit range.
PLAT_FOUNDATION_EXPORT std::int64_t leadingInteger(QStringView text);
// The same, saturated to the 32-bit range.
PLAT_FOUNDATION_EXPORT std::int32_t leadingInteger32(QStringView text);
// Whether the text reads as true: after white space, an optional sign and
// leading zeros it starts with "Y", "y", "T", "t" or a digit 1-9.
PLAT_FOUNDATION_EXPORT bool leadingTextReadsAsTrue(QStringView text);

} // namespace plat
