#pragma once
// One step of a task series (a task or a fence), or a whole series waiting in
// the SuperQueue. An operation runs once, through start(), on the thread that
// drains its series (or the SuperQueue's worker for a series operation).
//
// A cancellable operation cancelled before it starts is only marked finished;
// one cancelled while it runs ends normally (a fence ends its wait at once).
// A non-cancellable operation (SuperQueueNonCancellableOperation) always runs.
//
// Threads: the name is fixed at creation; the flags are atomics, read and
// cancelled from any thread. A subclass's cancel hook runs on the cancelling
// thread.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QString>

#include <atomic>

class VORTIQKELVANEAPP_EXPORT SuperQueueOperation
{
public:
    explicit SuperQueueOperation(QString name = {});
    virtual ~SuperQueueOperation();
    SuperQueueOperation(const SuperQueueOperation &) = delete;
    SuperQueueOperation &operator=(const SuperQueueOperation &) = delete;

    const QString &name() const { return m_name; }

    virtual bool isCancellable() const { return true; }
    virtual void cancel();
    // Only sets the cancelled flag (no log, no hook): a series first marks
    // all its operations, then cancels them, so none of them can run in
    // between.
    void markCancelled() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    virtual bool isExecuting() const { return m_executing.load(); }
    virtual bool isFinished() const { return m_finished.load(); }

    // Runs the operation on the calling thread (see above). A second call
    // does nothing.
    virtual void start();

protected:
    // The operation's work.
    virtual void main() = 0;

    std::atomic<bool> m_cancelled {false};
    std::atomic<bool> m_executing {false};
    std::atomic<bool> m_finished {false};

private:
    const QString m_name;
    std::atomic<bool> m_started {false};
};
