#pragma once
// One process-wide count of changes to anything a per-frame reader copies
// out of the editing model (segments' values and ranges, drag states, the
// keyframe list a container holds). Every such change counts here after it
// is stored, so a reader that made its copies at one count and reads the
// same count later knows that none of them changed meanwhile, without
// looking at each object; when the count moved it checks each object (its
// own counts, or whether a container still holds the list it copied).
#include "QLXSharedModernExport.h"

#include <atomic>
#include <cstdint>

namespace frameinputs {

QLXSHAREDMODERN_EXPORT extern std::atomic<std::uint64_t> gEpoch;

inline std::uint64_t epoch() { return gEpoch.load(std::memory_order_acquire); }
// Called after the change is stored.
inline void noteChanged() { gEpoch.fetch_add(1, std::memory_order_release); }

} // namespace frameinputs
