#pragma once
// Conversions between texts and the fixed binary forms that audio and codec
// code meets: four-character codes, length-prefixed (Pascal) strings and raw
// 16-byte identifiers, plus trimming.
//
// Threads: stateless; every function may be called on any thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>

namespace StringPascal {

// A Pascal string: byte 0 is the length (0-255), the characters follow in
// ASCII, the rest of the 256 bytes is zero.
using PascalStringBuffer = std::array<unsigned char, 256>;

// The text without leading and trailing white space and newlines.
QLXSHARED_EXPORT QString trimWhitespace(const QString &text);

// The text as a Pascal string. Characters outside ASCII become '?'.
// Throws plat::Exception "CannotConvert" when the text is longer than 255
// characters; it never truncates.
QLXSHARED_EXPORT PascalStringBuffer pascalString(const QString &text);

// The four characters of a four-character code, most significant byte first
// (each byte read as Latin-1).
QLXSHARED_EXPORT QString osTypeToString(std::uint32_t code);

// The four-character code spelled by the text: exactly four Latin-1
// characters, the first one in the most significant byte. 0 for any other
// text.
QLXSHARED_EXPORT std::uint32_t stringToOSType(const QString &text);

// The text of the Pascal string a handle (pointer to a pointer to the
// string) refers to; "" when the handle or the string pointer is null or the
// length byte is 0.
QLXSHARED_EXPORT QString handleToString(const unsigned char *const *handle);

// The 16 bytes as unsigned decimals, each written " %3d"; "" for a null
// pointer.
QLXSHARED_EXPORT QString sixteenBytesToString(const unsigned char *bytes);

} // namespace StringPascal
