#include "Recording/SuperQueue.h"

#include "Recording/SuperQueueSeriesOperation.h"

#include "Platform/Foundation/DispatchQueue.h"

#include <algorithm>
#include <condition_variable>
#include <list>
#include <mutex>
#include <utility>

struct SuperQueue::State
{
    std::shared_ptr<plat::DispatchQueue> worker = plat::DispatchQueue::createSerial(
        QStringLiteral("com.qlx.kelvane.superQueue"));
    mutable std::mutex mutex;
    std::condition_variable drained;
    // Guarded by mutex: queued and running series operations, first started first.
    std::list<std::shared_ptr<SuperQueueSeriesOperation>> operations;

    std::vector<std::shared_ptr<SuperQueueSeriesOperation>> snapshot() const
    {
        std::lock_guard lock(mutex);
        return {operations.begin(), operations.end()};
    }
};

SuperQueue::SuperQueue()
    : m_state(std::make_shared<State>())
{}

SuperQueue::~SuperQueue() { abortAllCurrentSeries(); }

std::shared_ptr<SuperQueueSeries> SuperQueue::createNewDependentSeriesOfTasks(const QString &name)
{
    return SuperQueueSeries::seriesWithName(name);
}

std::shared_ptr<SuperQueueSeriesOperation> SuperQueue::startSeries(std::shared_ptr<SuperQueueSeries> series)
{
    auto operation = SuperQueueSeriesOperation::operationWithSeries(std::move(series));
    {
        std::lock_guard lock(m_state->mutex);
        m_state->operations.push_back(operation);
    }
    // The worker block holds the state, not the queue: a queue freed while
    // series wait lets them finish (cancelled) without touching it.
    m_state->worker->async([state = m_state, operation] {
        operation->start();
        {
            std::lock_guard lock(state->mutex);
            state->operations.remove(operation);
        }
        state->drained.notify_all();
    });
    return operation;
}

void SuperQueue::runSingleSubtaskNamed(const QString &name, std::function<void()> task)
{
    if (!task)
        return;
    auto series = createNewDependentSeriesOfTasks(name);
    series->appendTaskWithName(name,
                               [task = std::move(task)](const std::shared_ptr<SuperQueueSeries> &, plat::ErrorPtr *) {
                                   task();
                                   return true;
                               });
    startSeries(std::move(series));
}

void SuperQueue::abortCurrentSeries()
{
    std::shared_ptr<SuperQueueSeriesOperation> first;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->operations.empty())
            first = m_state->operations.front();
    }
    if (first)
        first->cancel();
}

void SuperQueue::abortAllCurrentSeries()
{
    for (const auto &operation : m_state->snapshot())
        operation->cancel();
}

bool SuperQueue::seriesWithNameIsPending(const QString &name) const
{
    for (const auto &operation : m_state->snapshot()) {
        if (operation->isFinished() || operation->isCancelled() || operation->isExecuting())
            continue;
        if (operation->series() && operation->series()->name() == name)
            return true;
    }
    return false;
}

bool SuperQueue::seriesWithNameIsPendingOrRunning(const QString &name) const
{
    for (const auto &operation : m_state->snapshot()) {
        if (operation->isFinished() || operation->isCancelled())
            continue;
        if (operation->series() && operation->series()->name() == name)
            return true;
    }
    return false;
}

std::size_t SuperQueue::operationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->operations.size();
}

bool SuperQueue::waitUntilAllSeriesAreFinished(std::chrono::milliseconds timeout)
{
    if (plat::DispatchQueue::isMainThread())
        throw plat::DispatchQueue::UsageError(QStringLiteral("DispatchDeadlock"),
                                              QStringLiteral("the main thread waited for the series queue"));
    std::unique_lock lock(m_state->mutex);
    return m_state->drained.wait_for(lock, timeout, [&] { return m_state->operations.empty(); });
}
