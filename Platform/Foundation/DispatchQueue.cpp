#include "Platform/Foundation/DispatchQueue.h"

#include "Platform/Foundation/DispatchFramePrivate.h"
#include "Platform/Foundation/DispatchGuardPrivate.h"
#include "Platform/Foundation/DispatchMainQueuePrivate.h"
#include "Platform/Foundation/DispatchSchedulerPrivate.h"
#include "Platform/Foundation/DispatchSerialCorePrivate.h"
#include "Platform/Foundation/DispatchThreadPoolPrivate.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <algorithm>
#include <array>

#include <unistd.h>

namespace plat {

namespace {

constexpr int kPriorityCount = 4;

int priorityIndex(DispatchQueue::Priority priority)
{
    switch (priority) {
    case DispatchQueue::Priority::High: return 0;
    case DispatchQueue::Priority::Default: return 1;
    case DispatchQueue::Priority::Low: return 2;
    case DispatchQueue::Priority::Background: return 3;
    }
    return 1;
}

struct GlobalQueueTraits
{
    const char *label;
    int niceIncrement;
};

// Indexed by priorityIndex().
constexpr std::array<GlobalQueueTraits, kPriorityCount> kGlobalQueueTraits {{
    {"global.high", 0},
    {"global.default", 0},
    {"global.low", 5},
    {"global.background", 10},
}};

} // namespace

DispatchQueue::UsageError::UsageError(const QString &name, const QString &reason)
    : Exception(name, reason)
{}

DispatchQueue::DispatchQueue(ConstructionKey, QString label, Kind kind, Priority priority)
    : m_label(std::move(label))
    , m_kind(kind)
    , m_priority(priority)
{
    if (m_kind == Kind::Serial)
        m_serial = std::make_shared<DispatchSerialCorePrivate>(m_label);
    if (m_kind == Kind::Concurrent) {
        const GlobalQueueTraits &traits = kGlobalQueueTraits[priorityIndex(m_priority)];
        // Global queues live as long as the process, and so does their pool.
        m_pool = new DispatchThreadPoolPrivate(QByteArray(traits.label), traits.niceIncrement);
    }
}

DispatchQueue::~DispatchQueue()
{
    if (m_serial)
        m_serial->close();
}

std::shared_ptr<DispatchQueue> DispatchQueue::createSerial(const QString &label)
{
    return std::make_shared<DispatchQueue>(ConstructionKey {}, label, Kind::Serial, Priority::Default);
}

std::shared_ptr<DispatchQueue> DispatchQueue::main()
{
    // Never destroyed, so blocks may still reach it while the process exits.
    static const auto *queue = new std::shared_ptr<DispatchQueue>(
        std::make_shared<DispatchQueue>(ConstructionKey {}, QStringLiteral("main"), Kind::Main, Priority::Default));
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::makeGlobal(Priority priority)
{
    const QString label = QString::fromLatin1(kGlobalQueueTraits[priorityIndex(priority)].label);
    return std::make_shared<DispatchQueue>(ConstructionKey {}, label, Kind::Concurrent, priority);
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(Priority priority)
{
    // Never destroyed; a pool starts threads only when work arrives.
    static const auto *queues = new std::array<std::shared_ptr<DispatchQueue>, kPriorityCount> {
        makeGlobal(Priority::High), makeGlobal(Priority::Default), makeGlobal(Priority::Low),
        makeGlobal(Priority::Background)};
    return (*queues)[priorityIndex(priority)];
}

bool DispatchQueue::isMainThread()
{
    if (const QCoreApplication *application = QCoreApplication::instance())
        return QThread::currentThread() == application->thread();
    return gettid() == getpid();
}

std::shared_ptr<DispatchQueue> DispatchQueue::current()
{
    if (DispatchQueue *queue = DispatchFramePrivate::topQueue())
        return queue->shared_from_this();
    return isMainThread() ? main() : nullptr;
}

QString DispatchQueue::currentQueueLabel()
{
    if (const DispatchQueue *queue = DispatchFramePrivate::topQueue())
        return queue->label();
    return isMainThread() ? main()->label() : QString();
}

bool DispatchQueue::isCurrent() const
{
    if (const DispatchQueue *queue = DispatchFramePrivate::topQueue())
        return queue == this;
    return m_kind == Kind::Main && isMainThread();
}

std::shared_ptr<void> DispatchQueue::currentSpecific(const void *key)
{
    const DispatchQueue *queue = DispatchFramePrivate::topQueue();
    if (!queue && isMainThread())
        return main()->specific(key);
    return queue ? queue->specific(key) : nullptr;
}

void DispatchQueue::setSpecific(const void *key, std::shared_ptr<void> value)
{
    std::shared_ptr<void> replaced; // released outside the lock
    std::lock_guard lock(m_specificsMutex);
    auto entry = std::find_if(m_specifics.begin(), m_specifics.end(),
                              [key](const auto &pair) { return pair.first == key; });
    if (entry != m_specifics.end()) {
        replaced = std::move(entry->second);
        if (value)
            entry->second = std::move(value);
        else
            m_specifics.erase(entry);
    } else if (value) {
        m_specifics.emplace_back(key, std::move(value));
    }
}

std::shared_ptr<void> DispatchQueue::specific(const void *key) const
{
    std::lock_guard lock(m_specificsMutex);
    for (const auto &[entryKey, value] : m_specifics) {
        if (entryKey == key)
            return value;
    }
    return nullptr;
}

void DispatchQueue::requireBlock(const Block &block) const
{
    if (!block)
        throw UsageError(QStringLiteral("DispatchNullBlock"),
                         QStringLiteral("a null block was submitted to queue \"%1\"").arg(m_label));
}

void DispatchQueue::throwDeadlock() const
{
    throw UsageError(QStringLiteral("DispatchDeadlock"),
                     QStringLiteral("sync onto queue \"%1\" from a block that is running on that queue "
                                    "(directly or through nested sync calls) would never return")
                         .arg(m_label));
}

void DispatchQueue::async(Block block)
{
    requireBlock(block);
    switch (m_kind) {
    case Kind::Serial: m_serial->async(shared_from_this(), std::move(block)); return;
    case Kind::Concurrent:
        m_pool->submit([this, block = std::move(block)] {
            DispatchFramePrivate frame(this);
            DispatchGuardPrivate::run(block, m_label);
        });
        return;
    case Kind::Main: DispatchMainQueuePrivate::instance().async(this, std::move(block)); return;
    }
}

void DispatchQueue::sync(const Block &block)
{
    requireBlock(block);
    switch (m_kind) {
    case Kind::Serial: syncSerial(block); return;
    case Kind::Concurrent: syncConcurrent(block); return;
    case Kind::Main:
        if (isMainThread())
            throwDeadlock();
        DispatchMainQueuePrivate::instance().sync(this, block);
        return;
    }
}

void DispatchQueue::syncSerial(const Block &block)
{
    if (DispatchFramePrivate::chainHolds(this))
        throwDeadlock();
    const std::shared_ptr<DispatchQueue> self = shared_from_this();
    m_serial->sync(this, block);
}

void DispatchQueue::syncConcurrent(const Block &block)
{
    // A concurrent queue has no order to wait for: the block runs at once.
    DispatchFramePrivate frame(this);
    block();
}

void DispatchQueue::after(std::chrono::nanoseconds delay, Block block)
{
    requireBlock(block);
    asyncAt(HostClock::deadlineAfter(delay), std::move(block));
}

void DispatchQueue::asyncAt(HostClock::Ticks deadline, Block block)
{
    requireBlock(block);
    if (deadline <= HostClock::now()) {
        async(std::move(block));
        return;
    }
    DispatchSchedulerPrivate::instance().schedule(
        deadline, 0,
        [self = shared_from_this(), block = std::move(block)]() mutable { self->async(std::move(block)); });
}

} // namespace plat
