#pragma once
// The clock Layer::currentMediaTime() reads, and so every layer animation:
// the host clock, unless another one is set (a test's manual clock).
//
// Threads: any thread; the clock is called without a lock held.
#include "PlatformLayersExport.h"

#include <functional>

namespace plat {

// An empty function goes back to the host clock.
PLAT_LAYERS_EXPORT void setLayerMediaTimeSource(std::function<double()> source);

} // namespace plat
