#include "QLXSharedModern/Timer/QLXDispatchTimer.h"

#include "Platform/Foundation/Exception.h"

#include <chrono>
#include <cstdint>
#include <utility>

namespace {

const QString kClassName = QStringLiteral("QLXDispatchTimer");

} // namespace

std::shared_ptr<QLXDispatchTimer> QLXDispatchTimer::dispatchTimerWithName(const QString &name, Handler handler)
{
    return dispatchTimerWithName(name, nullptr, std::move(handler));
}

std::shared_ptr<QLXDispatchTimer> QLXDispatchTimer::dispatchTimerWithName(const QString &name,
                                                                          plat::DispatchQueuePtr queue, Handler handler)
{
    if (!handler)
        throw plat::Exception(QStringLiteral("NoBlock"), QStringLiteral("You must pass in a non-nil handler block"));
    auto timer = std::make_shared<QLXDispatchTimer>(ConstructionKey(), name);
    timer->setUp(std::move(queue), std::move(handler));
    return timer;
}

QLXDispatchTimer::QLXDispatchTimer(ConstructionKey, const QString &name)
    : QLXTimer(nullptr)
{
    setName(name);
}

QLXDispatchTimer::~QLXDispatchTimer() { QLXDispatchTimer::cleanUp(); }

void QLXDispatchTimer::setUp(plat::DispatchQueuePtr queue, Handler handler)
{
    std::weak_ptr<QLXDispatchTimer> weakTimer = weak_from_this();
    m_timeDispatchBlock = [weakTimer, handler = std::move(handler)] { handler(weakTimer.lock()); };
    if (!queue)
        queue = plat::DispatchQueue::global(plat::DispatchQueue::Priority::Default);
    if (!queue)
        throw plat::Exception(kClassName, QStringLiteral("Cannot create new dispatch queue for timer"));
    m_timerSource = plat::DispatchTimerSource::create(std::move(queue));
    if (!m_timerSource)
        plat::Exception::raise(kClassName, "Cannot create new dispatch source for %@", name());
    setInterval(interval());
    m_timerSource->setEventHandler(m_timeDispatchBlock);
}

void QLXDispatchTimer::armSource(std::optional<std::chrono::nanoseconds> startDelay)
{
    // Nanoseconds formed in single precision and truncated, as the interval
    // itself is single precision.
    const float nanosecondsFloat = interval() * 1000000000.0f;
    const auto nanoseconds = std::chrono::nanoseconds(static_cast<std::int64_t>(nanosecondsFloat));
    m_timerSource->setTimer(startDelay.value_or(nanoseconds), nanoseconds, nanoseconds);
}

void QLXDispatchTimer::cleanUp()
{
    if (m_timerSource) {
        m_timerSource->setEventHandler(nullptr);
        // A suspended source is resumed first, so that it is cancelled in the
        // state the runtime expects.
        if (!running())
            start();
        m_timerSource->cancel();
        m_timerSource.reset();
    }
    // The block may hold the timer's owner: let it go with the source.
    m_timeDispatchBlock = nullptr;
    QLXTimer::cleanUp();
}

void QLXDispatchTimer::start()
{
    if (!running() && m_timerSource)
        m_timerSource->resume();
    QLXTimer::start();
}

void QLXDispatchTimer::stop()
{
    if (running() && m_timerSource)
        m_timerSource->suspend();
    QLXTimer::stop();
}

void QLXDispatchTimer::setInterval(float intervalSeconds)
{
    QLXTimer::setInterval(intervalSeconds);
    if (!isUsableInterval(intervalSeconds))
        return; // refused and logged by the base
    if (m_timerSource)
        armSource(std::nullopt);
}

void QLXDispatchTimer::setInterval(float intervalSeconds, plat::HostClock::Ticks firstFiring)
{
    QLXTimer::setInterval(intervalSeconds);
    if (!isUsableInterval(intervalSeconds))
        return;
    if (m_timerSource)
        armSource(std::chrono::nanoseconds(static_cast<std::int64_t>(plat::HostClock::ticksUntil(firstFiring))));
}

QLXDispatchTimer::DispatchBlock QLXDispatchTimer::timeDispatchBlock() const { return m_timeDispatchBlock; }

void QLXDispatchTimer::setTimeDispatchBlock(DispatchBlock block) { m_timeDispatchBlock = std::move(block); }

QString QLXDispatchTimer::className() const { return kClassName; }
