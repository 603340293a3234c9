#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Foundation/Exception.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace {

// The process-wide key under which each serializer's queue holds the
// serializer's name object; its address is the key.
const char kSerializerNameKey[] = "name";

plat::HostClock::Ticks addSeconds(plat::HostClock::Ticks base, double seconds)
{
    const plat::HostClock::Ticks span = plat::HostClock::fromSeconds(seconds);
    const plat::HostClock::Ticks maxTicks = std::numeric_limits<plat::HostClock::Ticks>::max();
    return span > maxTicks - base ? maxTicks : base + span;
}

} // namespace

Serializer::Serializer(const QString &queueName)
    : m_queueName(makeNameObject(queueName))
    , m_serializationQueue(plat::DispatchQueue::createSerial(queueName))
{
    markQueue(m_serializationQueue, m_queueName);
}

Serializer::~Serializer()
{
    // Blocks still queued keep the queue running; they no longer belong to a
    // serializer, so the mark goes.
    unmarkQueue(m_serializationQueue, m_queueName);
}

Serializer::NameObject Serializer::makeNameObject(const QString &queueName)
{
    if (queueName.isEmpty())
        throw plat::Exception(QStringLiteral("NoQueueName"), QStringLiteral("Serializer now requires a queue name"));
    return std::make_shared<const QString>(queueName);
}

void Serializer::markQueue(const plat::DispatchQueuePtr &queue, const NameObject &name)
{
    if (queue)
        queue->setSpecific(kSerializerNameKey, std::const_pointer_cast<QString>(name));
}

void Serializer::unmarkQueue(const plat::DispatchQueuePtr &queue, const NameObject &name)
{
    if (queue && queue->specific(kSerializerNameKey).get() == name.get())
        queue->setSpecific(kSerializerNameKey, nullptr);
}

plat::DispatchQueuePtr Serializer::queue() const { return serializationQueue(); }

plat::DispatchQueuePtr Serializer::serializationQueue() const
{
    std::lock_guard lock(m_mutex);
    return m_serializationQueue;
}

void Serializer::setSerializationQueue(plat::DispatchQueuePtr queue)
{
    std::lock_guard lock(m_mutex);
    if (queue == m_serializationQueue)
        return;
    unmarkQueue(m_serializationQueue, m_queueName);
    m_serializationQueue = std::move(queue);
    markQueue(m_serializationQueue, m_queueName);
}

QString Serializer::queueName() const
{
    std::lock_guard lock(m_mutex);
    return *m_queueName;
}

void Serializer::setQueueName(const QString &queueName)
{
    NameObject name = makeNameObject(queueName);
    std::lock_guard lock(m_mutex);
    m_queueName = std::move(name);
    markQueue(m_serializationQueue, m_queueName);
}

bool Serializer::isRunningOnSerializersQueue() const
{
    const std::shared_ptr<void> found = plat::DispatchQueue::currentSpecific(kSerializerNameKey);
    if (!found)
        return false;
    std::lock_guard lock(m_mutex);
    return found.get() == m_queueName.get();
}

void Serializer::serialize(const Block &block)
{
    const plat::DispatchQueuePtr queue = serializationQueue();
    if (!queue || !block)
        return;
    if (isRunningOnSerializersQueue()) {
        block();
        return;
    }
    queue->sync(block);
}

void Serializer::async(Block block)
{
    const plat::DispatchQueuePtr queue = serializationQueue();
    if (!queue || !block)
        return;
    queue->async(std::move(block));
}

void Serializer::asyncAfter(double delaySeconds, Block block)
{
    const plat::DispatchQueuePtr queue = serializationQueue();
    if (!queue || !block)
        return;
    if (!(delaySeconds > 0)) {
        async(std::move(block));
        return;
    }
    // The step at the deadline goes through async() so that a queue replaced
    // meanwhile is honoured, and the block queued then holds the serializer
    // until it has run. A serializer not held by a shared_ptr cannot be kept
    // alive, so its queue takes the block directly.
    std::shared_ptr<Serializer> self = weak_from_this().lock();
    auto atDeadline = [self, queue, block = std::move(block)]() {
        if (self)
            self->async([self, block]() { block(); });
        else
            queue->async(block);
    };
    plat::DispatchQueue::global(plat::DispatchQueue::Priority::Low)
        ->async([queue, delaySeconds, atDeadline = std::move(atDeadline)]() {
            queue->asyncAt(addSeconds(plat::HostClock::now(), delaySeconds), atDeadline);
        });
}

plat::HostClock::Ticks Serializer::dispatchTimeForSeconds(float seconds)
{
    const plat::HostClock::Ticks now = plat::HostClock::now();
    const float nanoseconds = seconds * 1e9f;
    if (std::isnan(nanoseconds))
        return now;
    // Truncated towards zero, as a conversion to a whole number does.
    constexpr float kLimit = 9.2e18f; // below the largest 64-bit signed value
    const std::int64_t delta = nanoseconds >= kLimit    ? std::int64_t(kLimit)
                               : nanoseconds <= -kLimit ? -std::int64_t(kLimit)
                                                        : std::int64_t(nanoseconds);
    if (delta >= 0) {
        const plat::HostClock::Ticks span = plat::HostClock::Ticks(delta);
        const plat::HostClock::Ticks maxTicks = std::numeric_limits<plat::HostClock::Ticks>::max();
        return span > maxTicks - now ? maxTicks : now + span;
    }
    const plat::HostClock::Ticks back = plat::HostClock::Ticks(-delta);
    return back > now ? 0 : now - back;
}

void Serializer::asyncDelayedOnMainAfter(float seconds, Block block)
{
    if (!block)
        return;
    if (!(seconds > 0)) {
        plat::DispatchQueue::main()->async(std::move(block));
        return;
    }
    plat::DispatchQueue::global(plat::DispatchQueue::Priority::Low)->async([seconds, block = std::move(block)]() {
        plat::DispatchQueue::main()->asyncAt(dispatchTimeForSeconds(seconds), block);
    });
}

void Serializer::asyncOnMain(Block block) { asyncDelayedOnMainAfter(0, std::move(block)); }

bool Serializer::isMainQueue() { return plat::DispatchQueue::isMainThread(); }

void Serializer::dispatchOnMainIfRequired(Block block)
{
    if (!block)
        return;
    if (isMainQueue()) {
        block();
        return;
    }
    plat::DispatchQueue::main()->async(std::move(block));
}

void Serializer::dispatchSyncOnMainIfRequired(const Block &block)
{
    if (!block)
        return;
    if (isMainQueue()) {
        block();
        return;
    }
    plat::DispatchQueue::main()->sync(block);
}
