#include "QLXSharedEditing/Source/AssetManager/CacheOperationQueue.h"

CacheOperationQueue::CacheOperationQueue(const QString &label)
    : m_queue(plat::DispatchQueue::createSerial(label))
    , m_state(std::make_shared<State>())
{}

CacheOperationQueue::~CacheOperationQueue()
{
    // No wait: the last owner may be let go from inside a running operation
    // (a cache's callback), which would then wait for itself. The queued
    // steps hold the state and their operation, so they finish on their own.
    cancelAllOperations();
}

void CacheOperationQueue::addOperation(Operation operation)
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->waiting.push_back(std::move(operation));
    }
    // One drain step per operation: the serial queue runs them in order.
    m_queue->async([state = m_state] { runNext(state); });
}

void CacheOperationQueue::runNext(const std::shared_ptr<State> &state)
{
    std::shared_ptr<Operation> operation;
    {
        std::lock_guard lock(state->mutex);
        if (state->waiting.empty())
            return;
        operation = std::make_shared<Operation>(std::move(state->waiting.front()));
        state->waiting.pop_front();
        state->running = operation;
    }
    if (operation->main)
        operation->main();
    std::lock_guard lock(state->mutex);
    state->running.reset();
    if (state->waiting.empty())
        state->idle.notify_all();
}

void CacheOperationQueue::cancelOperationsWithKey(const QString &key)
{
    std::vector<std::function<void()>> cancels;
    {
        std::lock_guard lock(m_state->mutex);
        for (auto it = m_state->waiting.begin(); it != m_state->waiting.end();) {
            if (it->key == key) {
                cancels.push_back(it->cancel);
                it = m_state->waiting.erase(it);
            } else {
                ++it;
            }
        }
        if (m_state->running && m_state->running->key == key)
            cancels.push_back(m_state->running->cancel);
        if (m_state->waiting.empty() && !m_state->running)
            m_state->idle.notify_all();
    }
    for (const auto &cancel : cancels) {
        if (cancel)
            cancel();
    }
}

void CacheOperationQueue::cancelAllOperations()
{
    std::vector<std::function<void()>> cancels;
    {
        std::lock_guard lock(m_state->mutex);
        for (const Operation &operation : m_state->waiting)
            cancels.push_back(operation.cancel);
        m_state->waiting.clear();
        if (m_state->running)
            cancels.push_back(m_state->running->cancel);
        if (!m_state->running)
            m_state->idle.notify_all();
    }
    for (const auto &cancel : cancels) {
        if (cancel)
            cancel();
    }
}

int CacheOperationQueue::operationCount() const
{
    std::lock_guard lock(m_state->mutex);
    return static_cast<int>(m_state->waiting.size()) + (m_state->running ? 1 : 0);
}

std::vector<const void *> CacheOperationQueue::operationObjects() const
{
    std::lock_guard lock(m_state->mutex);
    std::vector<const void *> objects;
    if (m_state->running)
        objects.push_back(m_state->running->object);
    for (const Operation &operation : m_state->waiting)
        objects.push_back(operation.object);
    return objects;
}

void CacheOperationQueue::waitUntilAllOperationsAreFinished()
{
    std::unique_lock lock(m_state->mutex);
    m_state->idle.wait(lock, [this] { return m_state->waiting.empty() && !m_state->running; });
}
