#pragma once
// Number helpers for texts shown to people: byte counts in the largest unit
// that fits and rounding to whole numbers.
//
// Threads: stateless; safe on every thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>

namespace NumberAdditions {

// "<n> <unit>": the count is divided by 1024 (truncating) while it is above
// 1024, up to four times, stepping the unit from "b" to "kb", "Mb", "Gb",
// "Tb". Exactly 1024 stays in the smaller unit.
QLXSHARED_EXPORT QString convertBytesToReadable(qint64 bytes);

// The value rounded to the nearest integer, halves away from zero.
QLXSHARED_EXPORT qint64 roundedInt(double value);

} // namespace NumberAdditions
