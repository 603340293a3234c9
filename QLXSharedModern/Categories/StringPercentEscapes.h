#pragma once
// Percent escaping for texts placed inside URLs (the support e-mail link):
// everything but the unreserved characters of RFC 3986 (letters, digits,
// "-", ".", "_", "~") is escaped, the reserved general delimiters and
// sub-delimiters included.
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QString>
#include <QtCore/QStringConverter>

namespace StringPercentEscapes {

// The text encoded in the encoding, each byte outside the unreserved set
// written as "%" and two upper-case hexadecimal digits. Characters the
// encoding cannot represent are written as the encoder's replacement.
QLXSHAREDMODERN_EXPORT QString stringByAddingPercentEscapesProperlyUsingEncoding(
    const QString &text, QStringConverter::Encoding encoding = QStringConverter::Utf8);

} // namespace StringPercentEscapes
