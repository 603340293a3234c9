#pragma once
// One process-wide count of the changes that BasicSegment::contentRevision()
// counts, of every segment: a reader that made something from segments at
// one count and reads the same count later knows that no segment's content
// changed meanwhile. Joining or leaving a group counts (the segment's owning
// group changes), so a group's members are the same too. Drag values do not
// count here.
#include "QLXSharedEditingExport.h"

#include <atomic>
#include <cstdint>

namespace segmentcontent {

QLXSHAREDEDITING_EXPORT extern std::atomic<std::uint64_t> gEpoch;

inline std::uint64_t epoch() { return gEpoch.load(std::memory_order_acquire); }

} // namespace segmentcontent
