#pragma once
// Date comparisons with time-outs (the recording controller's waits).
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QDateTime>

namespace DateSanity {

// Whether the date is more than `seconds` away from now, in either direction
// (dates in the future count too).
QLXSHAREDMODERN_EXPORT bool hasTimedOut(const QDateTime &date, float seconds);

// Whether the date is earlier than the other one or equal to it.
QLXSHAREDMODERN_EXPORT bool isLessThanDate(const QDateTime &date, const QDateTime &other);

// Whether the other date is earlier than the date; equal dates answer false.
QLXSHAREDMODERN_EXPORT bool isGreaterThanDate(const QDateTime &date, const QDateTime &other);

} // namespace DateSanity
