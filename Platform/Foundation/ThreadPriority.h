#pragma once
// The calling thread's scheduling priority. On Linux the nice value belongs
// to the thread, and a thread it starts inherits it, so work that may wait
// (an encoder behind a real-time grab) can give way to the threads that
// must not wait, while the rest of the process keeps its priority. A thread
// may lower its own priority without any privilege, but not raise it again.
//
// Threads: stateless; affects only the calling thread.
#include "PlatformFoundationExport.h"

namespace plat {

// Adds `increment` (> 0) to the calling thread's nice value, up to the
// lowest priority there is. False when the system refused.
PLAT_FOUNDATION_EXPORT bool lowerThisThreadsPriority(int increment);

// The calling thread's nice value (0 is the usual, 19 the lowest priority).
PLAT_FOUNDATION_EXPORT int thisThreadsNiceValue();

} // namespace plat
