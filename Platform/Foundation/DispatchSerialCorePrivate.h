#pragma once
// The state of one serial queue, shared by its DispatchQueue object and its
// worker thread.
//
// Threads: any thread submits; the items, the busy flag and the worker's
// state are guarded by m_mutex, which is never held while a block runs.
//
// Ownership of the queue: at most one thread runs blocks of the queue at a
// time ("busy"). The worker thread takes the blocks submitted with async in
// order. A sync caller that finds the queue idle and empty takes it at once
// and runs its block on its own thread; otherwise it queues a turn, and the
// worker, on reaching the turn, hands the queue over to the waiting caller,
// who runs the block and hands it back. So async and sync blocks run in the
// order they were submitted.
//
// The worker thread is started when work arrives and ends after kIdleLinger
// without work, or when the queue is closed. Each queued item holds a strong
// reference to the queue's DispatchQueue object, so the object outlives its
// pending blocks.
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace plat {

class DispatchQueue;
class DispatchFramePrivate;

class DispatchSerialCorePrivate : public std::enable_shared_from_this<DispatchSerialCorePrivate>
{
public:
    static constexpr HostClock::Ticks kIdleLinger = 5 * HostClock::kTicksPerSecond;

    explicit DispatchSerialCorePrivate(QString label);

    void async(std::shared_ptr<DispatchQueue> queue, std::function<void()> block);
    // Runs `block` on the calling thread once the queue is its turn; an
    // exception from the block reaches the caller after the queue is released.
    void sync(DispatchQueue *queue, const std::function<void()> &block);
    // Called when the DispatchQueue object goes: the worker ends.
    void close();

private:
    struct SyncTurn
    {
        bool granted = false;
        std::condition_variable grantedChanged;
    };
    struct Item
    {
        std::function<void()> block;
        std::shared_ptr<DispatchQueue> queue;
        SyncTurn *turn = nullptr; // a waiting sync caller instead of a block
    };

    void threadMain();
    void ensureWorkerLocked();
    // Waits until the worker may take an item; false when it should end.
    bool waitForItemLocked(std::unique_lock<std::mutex> &lock);
    void acquireForSync(std::unique_lock<std::mutex> &lock);
    void releaseAfterSync() noexcept;

    const QString m_label;

    std::mutex m_mutex;
    std::condition_variable m_workerWake;
    // Guarded by m_mutex.
    std::deque<Item> m_items;
    bool m_busy = false; // a thread runs a block of this queue
    bool m_workerRunning = false; // a worker thread exists
    bool m_closed = false;
};

} // namespace plat
