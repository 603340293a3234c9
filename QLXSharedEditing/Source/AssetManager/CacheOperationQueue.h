#pragma once
// A queue that runs cache operations (thumbnail or waveform caches) one at a
// time, in the order added, on a worker thread, and cancels the waiting and
// running ones by their key (the cache folder they write).
//
// Threads: the list of operations is guarded by the state's mutex (a leaf
// lock: no operation and no cancel is called while it is held). Any thread
// may add, cancel and wait; an operation must not wait for its own queue.
// Destroying the queue cancels what is left without waiting for it.
#include "QLXSharedEditingExport.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <QtCore/QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

class QLXSHAREDEDITING_EXPORT CacheOperationQueue
{
public:
    struct Operation
    {
        QString key;
        // The identity of the operation's object (for tests and lookups).
        const void *object = nullptr;
        std::function<void()> main;
        std::function<void()> cancel;
    };

    explicit CacheOperationQueue(const QString &label);
    ~CacheOperationQueue();
    CacheOperationQueue(const CacheOperationQueue &) = delete;
    CacheOperationQueue &operator=(const CacheOperationQueue &) = delete;

    void addOperation(Operation operation);
    // Cancels the waiting and the running operations with that key; the
    // waiting ones are dropped without running.
    void cancelOperationsWithKey(const QString &key);
    void cancelAllOperations();
    // Waiting plus running operations.
    int operationCount() const;
    // The objects of the waiting and running operations, running first.
    std::vector<const void *> operationObjects() const;
    void waitUntilAllOperationsAreFinished();

private:
    // Shared with the queued steps, which may run after the queue is gone.
    struct State
    {
        std::mutex mutex;
        std::condition_variable idle;
        std::deque<Operation> waiting; // guarded by mutex
        std::shared_ptr<Operation> running; // guarded by mutex
    };
    static void runNext(const std::shared_ptr<State> &state);

    plat::DispatchQueuePtr m_queue;
    std::shared_ptr<State> m_state;
};
