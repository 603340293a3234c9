#pragma once
// The log capture of the modern library's interface tests.
#include "tests/QLXShared/Foundation/FoundationLogCapture.h"

using ModernLogCapture = FoundationLogCapture;
