#pragma once
// Watches the X server for screen changes on a connection and thread of its
// own: RandR screen-change and output/CRTC notifications, reconfigurations of
// the root window (monitors defined by hand) and changes of the desktop's
// work area (root-window properties). After each burst of events
// it reads the RandR facts anew and hands them to the callback, on the
// watcher's thread.
//
// Threads: the watcher thread (its connection); start and stop from one
// thread. Internal to PlatformDisplay.
#include "Platform/Display/RandRFacts.h"

#include <atomic>
#include <functional>
#include <future>
#include <thread>

namespace plat {

class ScreenChangeWatcherPrivate
{
public:
    using Callback = std::function<void(const RandRFacts &facts)>;

    explicit ScreenChangeWatcherPrivate(Callback callback);
    ~ScreenChangeWatcherPrivate();
    ScreenChangeWatcherPrivate(const ScreenChangeWatcherPrivate &) = delete;
    ScreenChangeWatcherPrivate &operator=(const ScreenChangeWatcherPrivate &) = delete;

    // Whether events are arriving (an X server with RandR answered).
    bool isWatching() const { return m_watching.load(); }

private:
    void run(std::promise<void> &ready);
    void stop();

    Callback m_callback;
    int m_wakeFd = -1;
    std::atomic<bool> m_watching {false};
    std::thread m_thread;
};

} // namespace plat
