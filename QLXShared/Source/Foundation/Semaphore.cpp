#include "QLXShared/Source/Foundation/Semaphore.h"

#include "QLXShared/Source/Categories/RunLoopAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/Format.h"

#include <QtCore/QCoreApplication>

#include <chrono>

namespace {

constexpr int kRunLoopPassMilliseconds = 200;
constexpr double kRunLoopPassSeconds = kRunLoopPassMilliseconds / 1000.0;

} // namespace

bool Semaphore::waitOnePass()
{
    // Without an application object there is no event loop to turn: the
    // pass is spent waiting for the signal instead of returning at once.
    if (!QCoreApplication::instance())
        return m_waitSignal->wait(std::chrono::milliseconds(kRunLoopPassMilliseconds));
    RunLoopAdditions::runDefaultAndConnectionFor(kRunLoopPassSeconds);
    return m_waitSignal->wait(std::chrono::nanoseconds(0));
}

Semaphore::Semaphore(const QString &name)
    : m_waitSignal(plat::DispatchSemaphore::create(0))
    , m_name(nameOrUnknown(name))
{}

QString Semaphore::nameOrUnknown(const QString &name) { return name.isEmpty() ? QStringLiteral("<unknown>") : name; }

Semaphore::Block Semaphore::completionNotificationHandler() const
{
    return [waitSignal = m_waitSignal]() { waitSignal->signal(); };
}

void Semaphore::executeAsyncBlockAndWaitForCompletion(const Block &block)
{
    if (!block)
        return;
    block();
    for (;;) {
        if (waitOnePass())
            return;
        QLXSharedLog(kQLXLogFlagVerbose, kQLXLogAsync, "[%@] Waiting for block to be executed...", name());
    }
}

void Semaphore::mainBlockHasCompletedExecution() { m_waitSignal->signal(); }

QString Semaphore::name() const
{
    std::lock_guard lock(m_mutex);
    return m_name;
}

void Semaphore::setName(const QString &name)
{
    std::lock_guard lock(m_mutex);
    m_name = nameOrUnknown(name);
}
