#pragma once
// Lets go of an object's last reference on a thread of its own, for tests of
// what its destructor does there while the main thread waits for that thread
// without serving its queue.
#include "Platform/Foundation/DispatchQueue.h"

#include "tests/support/VkTest.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

class LastReferenceElsewhere
{
public:
    explicit LastReferenceElsewhere(std::shared_ptr<void> held)
        : m_state(std::make_shared<State>())
    {
        plat::DispatchQueue::createSerial(QStringLiteral("test.lastReferenceElsewhere"))
            ->async([state = m_state, held = std::move(held)]() mutable {
                held.reset();
                std::lock_guard lock(state->mutex);
                state->released = true;
                state->done.notify_all();
            });
    }

    // Waits without serving the main queue: whether the reference went in time.
    bool waitWithoutServingTheMainQueue(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_state->mutex);
        return m_state->done.wait_for(lock, timeout, [&] { return m_state->released; });
    }

    // Serves the main queue (answering whatever waits for it) until the
    // reference went: whether it did in time.
    bool waitServingTheMainQueue(int timeoutMs)
    {
        return vktest::waitUntil(
            [&] {
                std::lock_guard lock(m_state->mutex);
                return m_state->released;
            },
            timeoutMs);
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable done;
        bool released = false;
    };
    std::shared_ptr<State> m_state;
};
