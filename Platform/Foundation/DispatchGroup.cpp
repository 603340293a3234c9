#include "Platform/Foundation/DispatchGroup.h"

#include "Platform/Foundation/DispatchGuardPrivate.h"

#include <algorithm>
#include <cstdint>
#include <exception>

namespace plat {

namespace {
constexpr HostClock::Ticks kGroupLongestWaitTicks = 3600 * HostClock::kTicksPerSecond;
}

namespace {

class Leaver
{
public:
    explicit Leaver(std::shared_ptr<DispatchGroup> group)
        : m_group(std::move(group))
    {}
    ~Leaver()
    {
        try {
            m_group->leave();
        } catch (const std::exception &e) {
            // A notification could not be queued (e.g. no application for
            // the main queue); nothing above a destructor can take it.
            DispatchGuardPrivate::report(QStringLiteral("dispatch.group"), QString::fromUtf8(e.what()));
        }
    }
    Leaver(const Leaver &) = delete;
    Leaver &operator=(const Leaver &) = delete;

private:
    std::shared_ptr<DispatchGroup> m_group;
};

} // namespace

std::shared_ptr<DispatchGroup> DispatchGroup::create() { return std::make_shared<DispatchGroup>(ConstructionKey {}); }

DispatchGroup::DispatchGroup(ConstructionKey) {}

void DispatchGroup::enter()
{
    std::lock_guard lock(m_mutex);
    ++m_count;
}

void DispatchGroup::leave()
{
    std::vector<Notification> due;
    {
        std::lock_guard lock(m_mutex);
        if (m_count == 0)
            throw DispatchQueue::UsageError(QStringLiteral("DispatchUnbalancedLeave"),
                                            QStringLiteral("leave() on a dispatch group without a matching enter()"));
        if (--m_count > 0)
            return;
        due.swap(m_notifications);
        m_reachedZero.notify_all();
    }
    // Every due notification is queued, even when an earlier one could not be.
    std::exception_ptr failure;
    for (auto &[queue, block] : due) {
        try {
            queue->async(std::move(block));
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

void DispatchGroup::async(const std::shared_ptr<DispatchQueue> &queue, Block block)
{
    if (!block || !queue)
        throw DispatchQueue::UsageError(QStringLiteral("DispatchNullBlock"),
                                        QStringLiteral("a null block or queue was given to a dispatch group"));
    enter();
    // The group is left when the queued wrapper is destroyed: after the block
    // has run and released what it holds, or at once if it cannot be queued.
    auto leave = std::make_shared<Leaver>(shared_from_this());
    queue->async([leave = std::move(leave), block = std::move(block)] { block(); });
}

bool DispatchGroup::wait(std::chrono::nanoseconds timeout)
{
    const HostClock::Ticks deadline = HostClock::deadlineAfter(timeout);
    std::unique_lock lock(m_mutex);
    while (m_count > 0) {
        const HostClock::Ticks remaining = HostClock::ticksUntil(deadline);
        if (remaining == 0)
            return false;
        // Long waits go in steps: the condition variable adds the wait to the
        // clock's present time, which must not overflow.
        const HostClock::Ticks step = std::min<HostClock::Ticks>(remaining, kGroupLongestWaitTicks);
        m_reachedZero.wait_for(lock, std::chrono::nanoseconds(static_cast<std::int64_t>(step)));
    }
    return true;
}

void DispatchGroup::wait()
{
    std::unique_lock lock(m_mutex);
    m_reachedZero.wait(lock, [this] { return m_count == 0; });
}

void DispatchGroup::notify(const std::shared_ptr<DispatchQueue> &queue, Block block)
{
    if (!block || !queue)
        throw DispatchQueue::UsageError(QStringLiteral("DispatchNullBlock"),
                                        QStringLiteral("a null block or queue was given to a dispatch group"));
    {
        std::lock_guard lock(m_mutex);
        if (m_count > 0) {
            m_notifications.emplace_back(queue, std::move(block));
            return;
        }
    }
    queue->async(std::move(block));
}

} // namespace plat
