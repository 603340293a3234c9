#pragma once
// A thread that reads one X connection of its own: it hands each event to the
// owner's handler, asks the owner's idle handler how long it may wait when
// the queue is empty, and sleeps in poll() on the connection and on a wake-up
// channel. The event tap's reader and the hot keys' grabber both run on it.
//
// The loop ends when stop() is called, or when the connection breaks (the
// display went away; nothing more will come).
//
// Internal to PlatformInput.
// Threads: start() and stop() belong to the owner's thread; the handlers run
// on the reader thread. stop() wakes the thread and joins it, so a handler
// must never wait for the owner's thread. The owner calls stop() before it
// frees anything the handlers use.
#include <xcb/xcb.h>

#include <atomic>
#include <functional>
#include <thread>

namespace plat {

class XcbReaderThreadPrivate
{
public:
    using EventHandler = std::function<void(const xcb_generic_event_t *event)>;
    // Called whenever the queue is empty: how long the reader may sleep (ms,
    // -1 for as long as nothing arrives); setting *readAgain reads the queue
    // again at once instead.
    using IdleHandler = std::function<int(bool *readAgain)>;

    enum class StartResult { Started, NoWakeChannel, NoThread };

    XcbReaderThreadPrivate() = default;
    ~XcbReaderThreadPrivate();
    XcbReaderThreadPrivate(const XcbReaderThreadPrivate &) = delete;
    XcbReaderThreadPrivate &operator=(const XcbReaderThreadPrivate &) = delete;

    // `threadName` is at most 15 characters (the kernel's limit).
    StartResult start(xcb_connection_t *connection, const char *threadName, EventHandler onEvent,
                      IdleHandler onIdle = {});
    // Wakes the reader and waits for it to end; harmless when never started
    // or already stopped.
    void stop();

private:
    void run(xcb_connection_t *connection);

    EventHandler m_onEvent;
    IdleHandler m_onIdle;
    int m_wakeFd = -1;
    std::atomic<bool> m_stopping {false};
    std::thread m_thread;
};

} // namespace plat
