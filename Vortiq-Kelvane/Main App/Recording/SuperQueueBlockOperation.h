#pragma once
// A cancellable task or fence of a series: runs its block once, logging
// "Executing block: %@" before it and "Cancelling block: %@" when cancelled
// (area kLoggingSuperQueue, info level).
//
// A fence gives it a cancel hook that wakes its wait; the hook runs on the
// cancelling thread and must not block.
//
// Threads: see SuperQueueOperation.
#include "Recording/SuperQueueOperation.h"

#include <functional>
#include <mutex>

class VORTIQKELVANEAPP_EXPORT SuperQueueBlockOperation : public SuperQueueOperation
{
public:
    using Block = std::function<void()>;

    SuperQueueBlockOperation(QString name, Block block);
    ~SuperQueueBlockOperation() override;

    void cancel() override;
    // Called once by the first cancel (at once when already cancelled).
    void setCancelHook(std::function<void()> hook);

protected:
    void main() override;

private:
    Block m_block;
    std::atomic<bool> m_cancelHandled {false};
    std::mutex m_hookMutex; // guards m_cancelHook
    std::function<void()> m_cancelHook;
};
