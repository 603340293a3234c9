#pragma once
// One process-wide count of the changes that BasicSegment::contentRevision()
// counts, of every segment: a reader that made something from segments at
// one count and reads the same count later knows that no segment's content
// changed meanwhile. Joining or leaving a group counts (the segment's owning
// group changes), so a group's members are the same too. Drag values do not
// count here; the drag flag has a count of its own below.
#include "QLXSharedEditingExport.h"

#include <atomic>
#include <cstdint>

namespace segmentcontent {

QLXSHAREDEDITING_EXPORT extern std::atomic<std::uint64_t> gEpoch;

inline std::uint64_t epoch() { return gEpoch.load(std::memory_order_acquire); }

// How many segments alive have their drag flag (segmentIsBeingDragged) set:
// while none has, no group has a dragged member to look for.
QLXSHAREDEDITING_EXPORT extern std::atomic<std::int64_t> gBeingDragged;

inline bool anyBeingDragged() { return gBeingDragged.load(std::memory_order_acquire) != 0; }

} // namespace segmentcontent
