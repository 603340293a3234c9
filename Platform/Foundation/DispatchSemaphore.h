#pragma once
// A counting semaphore: signal() adds one to the count, wait() takes one,
// blocking while the count is zero. Waiters are served in no particular
// order.
// Threads: any thread; the count is guarded by the semaphore's own mutex.
#include "PlatformFoundationExport.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace plat {

class PLAT_FOUNDATION_EXPORT DispatchSemaphore
{
public:
    // A negative initial value throws DispatchQueue::UsageError
    // ("DispatchNegativeCount").
    explicit DispatchSemaphore(long initialValue = 0);
    static std::shared_ptr<DispatchSemaphore> create(long initialValue = 0);
    DispatchSemaphore(const DispatchSemaphore &) = delete;
    DispatchSemaphore &operator=(const DispatchSemaphore &) = delete;

    void signal();
    // Takes one from the count, waiting up to `timeout` on the host clock for
    // it to be above zero; false when the time ran out. A timeout of zero
    // only tries.
    bool wait(std::chrono::nanoseconds timeout);
    // Takes one from the count, however long that takes.
    void wait();

private:
    std::mutex m_mutex;
    std::condition_variable m_signalled;
    // Guarded by m_mutex.
    long m_value;
};

using DispatchSemaphorePtr = std::shared_ptr<DispatchSemaphore>;

} // namespace plat
