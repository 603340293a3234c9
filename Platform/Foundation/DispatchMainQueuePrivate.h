#pragma once
// The main queue's blocks, kept in order here and run on the main thread:
// each submitted block posts one data-less event to a receiver object on the
// main thread, and each such event runs the oldest waiting block. So blocks
// run in submission order, one per event, and also inside nested event loops
// (modal dialogs). The events carry no data, so everything handed from one
// thread to the other passes through m_mutex.
//
// When the application object is destroyed, blocks that have not run are
// dropped (a debug message) and sync callers waiting for one get
// UsageError "DispatchMainLoopGone". So are blocks submitted after that:
// an async block is dropped (its submitter, often a destructor running at
// exit, gets no exception) and kept unrun, so what it holds for the main
// thread is never destroyed on another; a sync caller gets
// "DispatchMainLoopGone".
// Only a submission before any application object exists is the caller's
// fault, "DispatchNoApplication".
//
// A process-wide object that is never destroyed.
//
// Threads: any thread submits; blocks run on the main thread. The block list
// is guarded by m_mutex, the receiver by m_receiverMutex (taken before
// m_mutex); neither is held while a block runs.
#include <QtCore/QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class QCoreApplication;
class QEvent;
class QObject;

namespace plat {

class DispatchQueue;
class DispatchFramePrivate;

class DispatchMainQueuePrivate
{
public:
    static DispatchMainQueuePrivate &instance();

    // `queue` is the main DispatchQueue, for the frame of its blocks.
    void async(DispatchQueue *queue, std::function<void()> block);
    // Runs `block` on the main thread and waits; must not be called on the
    // main thread. An exception from the block reaches the caller.
    void sync(DispatchQueue *queue, const std::function<void()> &block);

    // Called on the main thread for each event of the receiver: whether it
    // is one of the events posted here, and then to run one block.
    bool isRunBlockEvent(const QEvent *event);
    void runOldest();

private:
    struct SyncWait
    {
        const std::function<void()> *block = nullptr;
        const DispatchFramePrivate *waiterFrame = nullptr;
        bool done = false;
        std::exception_ptr failure;
        std::condition_variable doneChanged;
    };
    struct Item
    {
        std::function<void()> block; // async blocks only
        SyncWait *wait = nullptr;
        DispatchQueue *queue = nullptr;
    };

    DispatchMainQueuePrivate() = default;
    void enqueue(Item item);
    QObject *receiverFor(QCoreApplication *application);
    bool takeOldest(Item &item);
    void finishSync(SyncWait *wait, std::exception_ptr failure);
    void abandonAll();

    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::deque<Item> m_items;
    // Async blocks submitted after the application object went.
    std::vector<std::function<void()>> m_droppedAfterTheLoop;

    // Taken before m_mutex, never inside it.
    std::mutex m_receiverMutex;
    // Guarded by m_receiverMutex.
    QObject *m_receiver = nullptr; // lives on the main thread, never destroyed
    QCoreApplication *m_watchedApplication = nullptr;
};

} // namespace plat
