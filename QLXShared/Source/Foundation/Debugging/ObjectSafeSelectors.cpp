#include "QLXShared/Source/Foundation/Debugging/ObjectSafeSelectors.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <algorithm>
#include <chrono>

namespace ObjectSafeSelectors {

const char *const kInvalidParameterException = "InvalidParameter";

namespace {

// Longer delays are held at this one (about 31 years).
constexpr double kLongestDelaySeconds = 1e9;

std::chrono::nanoseconds delayOf(double seconds)
{
    if (!(seconds > 0)) // also NaN
        return std::chrono::nanoseconds(0);
    const double limited = std::min(seconds, kLongestDelaySeconds);
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(limited));
}

// The queue the caller's delayed calls run on: its own when it keeps order
// (the main queue or a serial queue), else the main queue.
plat::DispatchQueuePtr callerQueue()
{
    plat::DispatchQueuePtr current = plat::DispatchQueue::current();
    if (current && current->kind() != plat::DispatchQueue::Kind::Concurrent)
        return current;
    return plat::DispatchQueue::main();
}

} // namespace

void raiseInvalidParameter(const char *condition)
{
    plat::Exception::raise(QString::fromLatin1(kInvalidParameterException), "Invalid parameter not satisfying: %s",
                           condition);
}

void performInvocation(const std::function<void()> &invocation)
{
    if (!invocation)
        raiseInvalidParameter("invocation != nullptr");
    invocation();
}

void performInvocationAfterDelay(std::function<void()> invocation, double delaySeconds)
{
    if (!invocation)
        raiseInvalidParameter("invocation != nullptr");
    callerQueue()->after(delayOf(delaySeconds), std::move(invocation));
}

} // namespace ObjectSafeSelectors
