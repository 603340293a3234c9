#pragma once
// The scheduler's per-thread attributes as sched_getattr(2) and
// sched_setattr(2) take them; declared here, as the C library offers no
// wrapper everywhere.
#include <cstdint>

namespace plat {

struct ThreadSchedAttributes
{
    std::uint32_t size = sizeof(ThreadSchedAttributes);
    std::uint32_t policy = 0;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtime = 0;
    std::uint64_t deadline = 0;
    std::uint64_t period = 0;
};

} // namespace plat
