#pragma once
// Starts asynchronous work and waits for it while the calling thread's Qt
// event loop keeps turning, so work that reports back through that loop can
// finish.
//
// The count of the underlying semaphore grows by one with every signal (the
// completion handler, mainBlockHasCompletedExecution) and each completed wait
// takes one, so signals given ahead of a wait are not lost.
//
// Threads: every member may be called from any thread; the name is guarded by
// the semaphore's own mutex, the count by the dispatch semaphore.
#include "QLXSharedExport.h"

#include "Platform/Foundation/DispatchSemaphore.h"

#include <QtCore/QString>

#include <functional>
#include <mutex>

class QLXSHARED_EXPORT Semaphore
{
public:
    using Block = std::function<void()>;

    // A null or empty name is shown as "<unknown>".
    explicit Semaphore(const QString &name = QString());
    Semaphore(const Semaphore &) = delete;
    Semaphore &operator=(const Semaphore &) = delete;

    // A block that signals once each time it is called; it holds the
    // underlying semaphore, so it may outlive this object.
    Block completionNotificationHandler() const;

    // Calls `block` on this thread (it is to start work that ends by calling
    // the completion handler or mainBlockHasCompletedExecution), then runs
    // this thread's event loop in passes of 0.2 s until a signal has come,
    // logging "[<name>] Waiting for block to be executed..." after every pass
    // without one. There is no time limit: work that never signals keeps the
    // caller here. An empty block returns at once.
    void executeAsyncBlockAndWaitForCompletion(const Block &block);

    // Signals once.
    void mainBlockHasCompletedExecution();

    QString name() const;
    void setName(const QString &name);

private:
    static QString nameOrUnknown(const QString &name);
    // One pass of the wait: true when a signal was taken.
    bool waitOnePass();

    const plat::DispatchSemaphorePtr m_waitSignal;
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    QString m_name;
};
