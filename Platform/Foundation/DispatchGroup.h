#pragma once
// A count of outstanding work items: enter() before starting one, leave()
// when it is done (async() does both around a block). wait() blocks until the
// count is back at zero; notify() queues a block for that moment.
// Threads: every member may be called from any thread; the state is
// guarded by the group's own mutex. A group is shared (std::shared_ptr):
// blocks submitted through async() keep it alive until they have run.
#include "PlatformFoundationExport.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace plat {

class PLAT_FOUNDATION_EXPORT DispatchGroup : public std::enable_shared_from_this<DispatchGroup>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    using Block = DispatchQueue::Block;

    static std::shared_ptr<DispatchGroup> create();
    explicit DispatchGroup(ConstructionKey);
    DispatchGroup(const DispatchGroup &) = delete;
    DispatchGroup &operator=(const DispatchGroup &) = delete;

    void enter();
    // Ends one enter(); more leaves than enters throw UsageError
    // ("DispatchUnbalancedLeave").
    void leave();

    // enter(), then queues the block on `queue`, and leave() once it has run
    // (also when it threw).
    void async(const std::shared_ptr<DispatchQueue> &queue, Block block);

    // Waits until the count is zero or `timeout` has passed on the host
    // clock; true when the count reached zero.
    bool wait(std::chrono::nanoseconds timeout);
    // Waits until the count is zero, however long that takes.
    void wait();

    // Queues `block` on `queue` when the count is next zero (at once when it
    // is zero now). Each notification runs once.
    void notify(const std::shared_ptr<DispatchQueue> &queue, Block block);

private:
    using Notification = std::pair<std::shared_ptr<DispatchQueue>, Block>;

    std::mutex m_mutex;
    std::condition_variable m_reachedZero;
    // Guarded by m_mutex.
    long m_count = 0;
    std::vector<Notification> m_notifications;
};

using DispatchGroupPtr = std::shared_ptr<DispatchGroup>;

} // namespace plat
