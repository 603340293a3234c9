#include "Recording/SuperQueueSeries.h"

#include "Recording/SuperQueueBlockOperation.h"
#include "Recording/SuperQueueNonCancellableOperation.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXSharedModern/Error/ErrorDomain.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <chrono>
#include <condition_variable>
#include <exception>
#include <utility>

namespace {

constexpr std::chrono::milliseconds kFenceWaitStep {100};

// What a fence waits for: its completion's signal, or its own cancellation.
struct SuperQueueFenceSignal
{
    std::mutex mutex;
    std::condition_variable condition;
    bool signalled = false; // guarded by mutex

    void signal()
    {
        {
            std::lock_guard lock(mutex);
            signalled = true;
        }
        condition.notify_all();
    }
    void wake()
    {
        // Taking the mutex orders the caller's flag change before the
        // waiter's next look at it.
        {
            std::lock_guard lock(mutex);
        }
        condition.notify_all();
    }
};

} // namespace

std::shared_ptr<SuperQueueSeries> SuperQueueSeries::seriesWithName(const QString &name)
{
    return std::make_shared<SuperQueueSeries>(ConstructionKey {}, name);
}

SuperQueueSeries::SuperQueueSeries(ConstructionKey, QString name)
    : m_name(std::move(name))
{}

SuperQueueSeries::~SuperQueueSeries()
{
    QLXLogInArea(kLoggingSuperQueueSeries, kQLXLogFlagInfo, kQLXLogAsync, "Series \"%@\" deallocating", m_name);
}

plat::ErrorPtr SuperQueueSeries::error() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

void SuperQueueSeries::setCompletionHandler(Completion handler)
{
    std::lock_guard lock(m_mutex);
    m_completionHandler = std::move(handler);
}

bool SuperQueueSeries::hasCompletionHandler() const
{
    std::lock_guard lock(m_mutex);
    return bool(m_completionHandler);
}

std::size_t SuperQueueSeries::operationCount() const
{
    std::lock_guard lock(m_mutex);
    return m_operations.size();
}

void SuperQueueSeries::addOperation(std::shared_ptr<SuperQueueOperation> operation)
{
    std::lock_guard lock(m_mutex);
    m_operations.push_back(std::move(operation));
}

std::function<void()> SuperQueueSeries::wrapTaskInBlock(Task task)
{
    std::weak_ptr<SuperQueueSeries> weakSeries = weak_from_this();
    return [weakSeries, task = std::move(task)] {
        const std::shared_ptr<SuperQueueSeries> series = weakSeries.lock();
        if (!series || !task)
            return;
        const Task taskCopy = task;
        try {
            plat::DispatchQueue::main()->sync([&] {
                plat::ErrorPtr error;
                if (!taskCopy(series, &error))
                    series->failOperation(error);
            });
        } catch (const std::exception &exception) {
            // A task that throws fails its series like one that answers false.
            plat::ErrorPtr error;
            ErrorDomain::setError(&error, "A task of the series \"%@\" failed: %s", series->name(), exception.what());
            series->failOperation(error);
        }
    };
}

std::shared_ptr<SuperQueueOperation> SuperQueueSeries::wrapTaskInOperation(const QString &name, Task task,
                                                                           bool cancellable)
{
    std::function<void()> block = wrapTaskInBlock(std::move(task));
    if (cancellable)
        return std::make_shared<SuperQueueBlockOperation>(name, std::move(block));
    return SuperQueueNonCancellableOperation::operationWithTask(std::move(block), name);
}

void SuperQueueSeries::appendTask(Task task) { appendTaskWithName(QString(), std::move(task)); }

void SuperQueueSeries::appendTaskWithName(const QString &name, Task task)
{
    addOperation(wrapTaskInOperation(name, std::move(task), true));
}

void SuperQueueSeries::appendNonCancellableTaskWithName(const QString &name, Task task)
{
    addOperation(wrapTaskInOperation(name, std::move(task), false));
}

void SuperQueueSeries::appendFencedTaskWithName(const QString &name, FencedTask task)
{
    appendFencedTaskWithName(name, std::move(task), true);
}

void SuperQueueSeries::appendFencedTaskWithName(const QString &name, FencedTask task, bool cancellable)
{
    const QString fenceName = name.isEmpty() ? QStringLiteral("Standard Completion Handler fence")
                                             : QStringLiteral("waiting for \"%1\"").arg(name);
    std::shared_ptr<SuperQueueOperation> fence;
    Completion completion = constructStandardCompletionHandlerFenceNamed(fenceName, &fence);
    Task wrapped = [task = std::move(task), completion](const std::shared_ptr<SuperQueueSeries> &series,
                                                        plat::ErrorPtr *error) {
        return task ? task(series, error, completion) : true;
    };
    std::lock_guard lock(m_mutex);
    m_operations.push_back(wrapTaskInOperation(name, std::move(wrapped), cancellable));
    m_operations.push_back(std::move(fence));
}

SuperQueueSeries::Completion SuperQueueSeries::appendStandardCompletionHandlerFenceNamed(const QString &name)
{
    std::shared_ptr<SuperQueueOperation> fence;
    Completion completion = constructStandardCompletionHandlerFenceNamed(name, &fence);
    addOperation(std::move(fence));
    return completion;
}

std::function<void()> SuperQueueSeries::appendFenceNamed(const QString &name)
{
    Completion completion = appendStandardCompletionHandlerFenceNamed(name);
    return [completion] { completion(true, nullptr); };
}

SuperQueueSeries::Completion SuperQueueSeries::constructStandardCompletionHandlerFenceNamed(
    const QString &name, std::shared_ptr<SuperQueueOperation> *operation)
{
    const auto signal = std::make_shared<SuperQueueFenceSignal>();
    std::weak_ptr<SuperQueueSeries> weakSeries = weak_from_this();
    Completion completion = [signal, weakSeries, name](bool success, const plat::ErrorPtr &error) {
        QLXLogInArea(kLoggingSuperQueueSeries, kQLXLogFlagInfo, kQLXLogAsync, "Signal called on fence: %@", name);
        if (!success) {
            if (const std::shared_ptr<SuperQueueSeries> series = weakSeries.lock())
                series->failOperation(error);
        }
        signal->signal();
    };

    // The wait holds its own operation weakly, through a cell filled once the
    // operation exists.
    const auto self = std::make_shared<std::weak_ptr<SuperQueueBlockOperation>>();
    auto waiting = std::make_shared<SuperQueueBlockOperation>(name, [signal, self, name] {
        if (!name.isEmpty())
            QLXLogInArea(kLoggingSuperQueueSeries, kQLXLogFlagInfo, kQLXLogAsync, "Waiting on the fence for: %@", name);
        for (;;) {
            const std::shared_ptr<SuperQueueBlockOperation> fence = self->lock();
            std::unique_lock lock(signal->mutex);
            const bool done = signal->condition.wait_for(
                lock, kFenceWaitStep, [&] { return signal->signalled || !fence || fence->isCancelled(); });
            if (done)
                break;
            lock.unlock();
            QLXLogInArea(kLoggingDebug | kLoggingSuperQueueSeries, kQLXLogFlagInfo, kQLXLogAsync, "%@ cancelled? %d",
                         name, fence->isCancelled() ? 1 : 0);
        }
        if (!name.isEmpty())
            QLXLogInArea(kLoggingSuperQueueSeries, kQLXLogFlagInfo, kQLXLogAsync, "Completed %@", name);
    });
    *self = waiting;
    waiting->setCancelHook([signal] { signal->wake(); });
    if (operation)
        *operation = waiting;
    return completion;
}

void SuperQueueSeries::failOperation(const plat::ErrorPtr &error)
{
    m_success.store(false);
    {
        std::lock_guard lock(m_mutex);
        m_error = error;
    }
    QLXLog(kQLXLogFlagError, kQLXLogAsync, "Task: %@, failed with error: %@", m_name, error);
    cancelAllOperations();
}

void SuperQueueSeries::cancelAllOperations()
{
    std::vector<std::shared_ptr<SuperQueueOperation>> operations;
    {
        std::lock_guard lock(m_mutex);
        operations = m_operations;
    }
    for (const auto &operation : operations)
        operation->markCancelled();
    for (const auto &operation : operations)
        operation->cancel();
}

void SuperQueueSeries::startAndWaitForCompletion()
{
    if (plat::DispatchQueue::isMainThread())
        throw plat::DispatchQueue::UsageError(
            QStringLiteral("DispatchDeadlock"),
            QStringLiteral("the series \"%1\" was run on the main thread, which its tasks wait for").arg(m_name));
    if (m_started.exchange(true))
        return;
    m_success.store(true);
    {
        std::lock_guard lock(m_mutex);
        m_error.reset();
    }
    for (;;) {
        std::shared_ptr<SuperQueueOperation> operation;
        {
            std::lock_guard lock(m_mutex);
            if (m_next >= m_operations.size())
                break;
            operation = m_operations[m_next++];
        }
        operation->start();
    }
    callCompletionHandler();
    m_complete.store(true);
}

void SuperQueueSeries::callCompletionHandler()
{
    Completion handler;
    {
        std::lock_guard lock(m_mutex);
        handler = std::move(m_completionHandler);
        m_completionHandler = nullptr;
    }
    if (!handler)
        return;
    const bool ok = m_success.load();
    const plat::ErrorPtr latest = error();
    try {
        plat::DispatchQueue::main()->sync([&] { handler(ok, latest); });
    } catch (const std::exception &exception) {
        QLXLog(kQLXLogFlagError, kQLXLogAsync, "The completion handler of the series \"%@\" failed: %s", m_name,
               exception.what());
    }
}
