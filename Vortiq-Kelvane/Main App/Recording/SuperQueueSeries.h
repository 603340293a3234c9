#pragma once
// One named series of named tasks, run strictly one after another by the
// SuperQueue (see SuperQueue.h for the whole picture).
//
// Tasks come in two shapes:
//   Task:       bool(series, ErrorPtr *error): true lets the series go on;
//               false fails it (with the error written, or none).
//   FencedTask: bool(series, ErrorPtr *error, Completion done): starts some
//               work and returns; whoever finishes that work calls `done`
//               exactly once, from any thread, and the series waits for it
//               in the fence appended behind the task.
// Every task body runs synchronously on the main queue, dispatched from the
// thread that runs the series; so does the completion handler.
//
// A failing task (or a fence completed with false) marks the series failed,
// keeps the error and cancels what is left: cancellable tasks and fences are
// skipped, non-cancellable tasks still run. The completion handler gets
// `success` and the latest error (possibly none), is called once and then
// cleared; the series is then complete.
//
// Appending is allowed before the series starts and from a task of the
// running series; appended operations run after those already there.
//
// Ownership: the series owns its operations. A task's block and a fence's
// completion hold the series weakly; a fence operation's wait holds the
// operation weakly.
//
// Threads: appends, cancels and failures may come from any thread; m_mutex
// guards the operation list, the run position, the error and the completion
// handler and is never held while an operation, a task or a handler runs.
// `complete` and `success` are atomics.
#include "VortiqKelvaneAppExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QString>

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class SuperQueueOperation;

class VORTIQKELVANEAPP_EXPORT SuperQueueSeries : public std::enable_shared_from_this<SuperQueueSeries>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    using Completion = std::function<void(bool success, const plat::ErrorPtr &error)>;
    using Task = std::function<bool(const std::shared_ptr<SuperQueueSeries> &series, plat::ErrorPtr *error)>;
    using FencedTask = std::function<bool(const std::shared_ptr<SuperQueueSeries> &series, plat::ErrorPtr *error,
                                          Completion completion)>;

    // A new, empty, suspended series.
    static std::shared_ptr<SuperQueueSeries> seriesWithName(const QString &name);

    SuperQueueSeries(ConstructionKey, QString name);
    ~SuperQueueSeries();
    SuperQueueSeries(const SuperQueueSeries &) = delete;
    SuperQueueSeries &operator=(const SuperQueueSeries &) = delete;

    const QString &name() const { return m_name; }
    bool isComplete() const { return m_complete.load(); }
    bool success() const { return m_success.load(); }
    plat::ErrorPtr error() const;
    void setCompletionHandler(Completion handler);
    bool hasCompletionHandler() const;
    // Operations appended so far (tasks and fences).
    std::size_t operationCount() const;

    void appendTask(Task task);
    void appendTaskWithName(const QString &name, Task task);
    void appendNonCancellableTaskWithName(const QString &name, Task task);
    void appendFencedTaskWithName(const QString &name, FencedTask task);
    void appendFencedTaskWithName(const QString &name, FencedTask task, bool cancellable);
    // A fence with that name; its completion block makes the series go on
    // (and fails it with false).
    Completion appendStandardCompletionHandlerFenceNamed(const QString &name);
    // A fence with that name; the block completes it with success.
    std::function<void()> appendFenceNamed(const QString &name);

    // Marks the series failed with the error (may be null), logs it and
    // cancels every operation of the series.
    void failOperation(const plat::ErrorPtr &error);
    // Cancels every operation of the series (non-cancellable ones still run).
    void cancelAllOperations();

    // Runs the series to its end on the calling thread, which must not be the
    // main thread (every task body waits for the main queue): a call there
    // throws plat::DispatchQueue::UsageError "DispatchDeadlock". Only
    // SuperQueueSeriesOperation calls it; a series is run once.
    void startAndWaitForCompletion();

    // The steps the appends are made of.
    Completion constructStandardCompletionHandlerFenceNamed(const QString &name,
                                                            std::shared_ptr<SuperQueueOperation> *operation);
    std::shared_ptr<SuperQueueOperation> wrapTaskInOperation(const QString &name, Task task, bool cancellable = true);
    std::function<void()> wrapTaskInBlock(Task task);

private:
    void addOperation(std::shared_ptr<SuperQueueOperation> operation);
    void callCompletionHandler();

    const QString m_name;
    std::atomic<bool> m_complete {false};
    std::atomic<bool> m_success {false};
    std::atomic<bool> m_started {false};

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    std::vector<std::shared_ptr<SuperQueueOperation>> m_operations;
    std::size_t m_next = 0;
    plat::ErrorPtr m_error;
    Completion m_completionHandler;
};

using SuperQueueSeriesPtr = std::shared_ptr<SuperQueueSeries>;
