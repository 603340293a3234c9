#include "Recording/SuperQueueBlockOperation.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <utility>

SuperQueueBlockOperation::SuperQueueBlockOperation(QString name, Block block)
    : SuperQueueOperation(std::move(name))
    , m_block(std::move(block))
{}

SuperQueueBlockOperation::~SuperQueueBlockOperation() = default;

void SuperQueueBlockOperation::main()
{
    QLXLogInArea(kLoggingSuperQueue, kQLXLogFlagInfo, kQLXLogAsync, "Executing block: %@", name());
    if (m_block)
        m_block();
}

void SuperQueueBlockOperation::cancel()
{
    if (m_cancelHandled.exchange(true))
        return;
    QLXLogInArea(kLoggingSuperQueue, kQLXLogFlagInfo, kQLXLogAsync, "Cancelling block: %@", name());
    SuperQueueOperation::cancel();
    std::function<void()> hook;
    {
        std::lock_guard lock(m_hookMutex);
        hook = std::move(m_cancelHook);
        m_cancelHook = nullptr;
    }
    if (hook)
        hook();
}

void SuperQueueBlockOperation::setCancelHook(std::function<void()> hook)
{
    {
        std::lock_guard lock(m_hookMutex);
        if (!isCancelled()) {
            m_cancelHook = std::move(hook);
            return;
        }
    }
    if (hook)
        hook();
}
