#pragma once
// The recording controller's queue of task series: every change of recording
// state (start, stop, abort, pause, resume, going back to the live preview,
// switching or re-applying a preset) runs as a named SuperQueueSeries of
// named tasks. Series run one at a time, in the order they were started, on
// the queue's own worker thread; a series blocks that worker for its whole
// run, and every task body and completion handler of it runs synchronously on
// the main queue.
//
//   auto series = superQueue.createNewDependentSeriesOfTasks("start recording");
//   series->appendTaskWithName("prepare", [](auto &, plat::ErrorPtr *) { return true; });
//   series->appendFencedTaskWithName("countdown", [](auto &, plat::ErrorPtr *, auto done) {
//       countdown.start([done] { done(true, nullptr); });
//       return true;
//   });
//   series->setCompletionHandler([](bool ok, const plat::ErrorPtr &error) { … });
//   superQueue.startSeries(series);
//
// The main thread must never wait for a series or for the queue: the series
// waits for the main thread. waitUntilAllSeriesAreFinished() and a series run
// on the main thread throw plat::DispatchQueue::UsageError
// "DispatchDeadlock"; tear-down waits on a background queue.
//
// Cancelling: abortCurrentSeries() cancels the series that runs (or the next
// one when none runs); abortAllCurrentSeries() every series in the queue.
// A series cancelled before it started never runs and never calls its
// completion handler; one cancelled while it runs finishes its running task,
// skips the rest but non-cancellable tasks, ends a waiting fence at once and
// calls its handler with the success it has.
//
// Threads: every member may be called from any thread. The list of series
// operations (queued and running) is guarded by the state's mutex, which is
// never held while a series runs or an operation is cancelled. The worker is
// the serial dispatch queue "com.qlx.kelvane.superQueue".
#include "VortiqKelvaneAppExport.h"

#include "Recording/SuperQueueSeries.h"

#include <QtCore/QString>

#include <chrono>
#include <functional>
#include <memory>

class SuperQueueSeriesOperation;

class VORTIQKELVANEAPP_EXPORT SuperQueue
{
public:
    SuperQueue();
    // Cancels every series still queued or running; does not wait.
    ~SuperQueue();
    SuperQueue(const SuperQueue &) = delete;
    SuperQueue &operator=(const SuperQueue &) = delete;

    // A new, empty, suspended series; nothing is queued yet.
    std::shared_ptr<SuperQueueSeries> createNewDependentSeriesOfTasks(const QString &name);
    // Queues the series (a null one queues an operation that does nothing).
    std::shared_ptr<SuperQueueSeriesOperation> startSeries(std::shared_ptr<SuperQueueSeries> series);
    // A series of one cancellable task of that name that runs the block; a
    // null block queues nothing.
    void runSingleSubtaskNamed(const QString &name, std::function<void()> task);

    void abortCurrentSeries();
    void abortAllCurrentSeries();
    // Whether a series of that name waits in the queue (neither running,
    // finished nor cancelled).
    bool seriesWithNameIsPending(const QString &name) const;
    // Whether a series of that name waits in the queue or runs (neither
    // finished nor cancelled).
    bool seriesWithNameIsPendingOrRunning(const QString &name) const;
    // Series queued or running.
    std::size_t operationCount() const;

    // Waits until no series is queued or running, or the time-out passes;
    // answers whether the queue is empty. Never on the main thread (throws
    // "DispatchDeadlock").
    bool waitUntilAllSeriesAreFinished(std::chrono::milliseconds timeout);

private:
    struct State;
    std::shared_ptr<State> m_state;
};
