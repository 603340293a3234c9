#pragma once
// The text of a failed accessibility call for logs and errors.
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"

#include <QtCore/QString>

#include <cstdint>

// Result codes of accessibility calls.
enum AccessibilityCallResult : std::int32_t {
    kAccessibilityCallSuccess = 0,
    kAccessibilityCallIllegalArgument = -25201,
    kAccessibilityCallInvalidElement = -25202,
    kAccessibilityCallCannotComplete = -25204,
    kAccessibilityCallAttributeUnsupported = -25205,
    kAccessibilityCallNotImplemented = -25208,
};

// A null string for success (0); otherwise a message naming the call, the
// result, the source file and the line, explaining the known results and
// saying "failed for an unknown result code" for others.
QLXSHARED_EXPORT QString check_axcall(std::int32_t result, const char *call, const char *file, std::int32_t line);
