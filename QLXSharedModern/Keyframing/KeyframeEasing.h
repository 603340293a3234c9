#pragma once
// The easing between two keyframes, by motion type: 1 (and every value other
// than 2) is linear, 2 eases in and out along the cubic Bézier curve through
// (0, 0), (0.42, 0), (0.58, 1), (1, 1), the usual ease-in-out animation
// curve: slow start, slow end, 0 at progress 0 and 1 at progress 1.
//
// Threads: stateless; any thread.
#include "QLXSharedModernExport.h"

#include <cstdint>

namespace KeyframeEasing {

inline constexpr std::int32_t kMotionTypeLinear = 1;
inline constexpr std::int32_t kMotionTypeEaseInOut = 2;

// The eased fraction of a progress (limited to 0...1 first; NaN stays NaN).
QLXSHAREDMODERN_EXPORT float easedFraction(std::int32_t motionType, float progress);

} // namespace KeyframeEasing
