#pragma once
// Running a block under a recursive lock (the capture sessions' locks).
//
// Holds the caller's lock for exactly the duration of the block, so the
// block may take it again.
#include <functional>
#include <mutex>

namespace RecursiveLockQLXBlocks {

// Locks, runs the block and unlocks, also when the block throws (the
// exception then continues to the caller). An empty block does nothing and
// takes no lock.
inline void executeBlockLocked(std::recursive_mutex &lock, const std::function<void()> &block)
{
    if (!block)
        return;
    const std::lock_guard<std::recursive_mutex> guard(lock);
    block();
}

} // namespace RecursiveLockQLXBlocks
