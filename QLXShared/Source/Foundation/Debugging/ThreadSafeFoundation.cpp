#include "QLXShared/Source/Foundation/Debugging/ThreadSafeFoundation.h"

std::recursive_mutex &ThreadSafeFoundation::ourLockObject()
{
    // Never destroyed: holders may be emptied while the process exits.
    static auto *const lock = new std::recursive_mutex();
    return *lock;
}
