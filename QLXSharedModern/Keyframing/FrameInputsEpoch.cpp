#include "QLXSharedModern/Keyframing/FrameInputsEpoch.h"

namespace frameinputs {

std::atomic<std::uint64_t> gEpoch {1};

} // namespace frameinputs
