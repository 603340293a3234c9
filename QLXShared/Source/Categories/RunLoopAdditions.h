#pragma once
// Letting the calling thread's Qt event loop run for a while, for code that
// waits for queued work without returning to its own loop.
//
// Each function works on the calling thread's events only.
#include "QLXSharedExport.h"

namespace RunLoopAdditions {

// Runs the calling thread's event loop until that many seconds from now (for
// 0 or less: handles the pending events once). Nothing happens before the
// application object exists.
QLXSHARED_EXPORT void runDefaultAndConnectionFor(double seconds);

// The same for 0.01 s.
QLXSHARED_EXPORT void runDefaultAndConnectionForMinimalTime();

} // namespace RunLoopAdditions
