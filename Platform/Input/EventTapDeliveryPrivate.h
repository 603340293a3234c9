#pragma once
// The hand-over of an event tap's events from its reader thread to the main
// thread, in the order they were read.
//
// The reader posts each event; the first event of a batch queues one drain on
// the main queue, which delivers everything posted until then. An enabled tap
// delivers; a disabled one drops what it reads.
//
// Timeout: when an event waits for the main thread longer than the timeout
// (or too many pile up), the tap disables itself, drops what waits, and
// delivers a TapDisabledByTimeout notice once the main thread runs again. It
// stays disabled until its owner enables it again.
//
// Locations: the main thread turns each event's root-window pixel into
// desktop points by the screen it lies on, with the desktop's screens as they
// are when the event is handed out (ScreenList's current configuration unless
// the maker gives another source).
//
// Threads: state guarded by m_mutex; the callback runs on the main thread
// without the mutex held. close() (main thread) ends all delivery: no callback
// starts after it returns.
#include "PlatformInputExport.h"

#include "Platform/Display/DisplayConfiguration.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Input/InputEvent.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace plat {

class PLAT_INPUT_EXPORT EventTapDeliveryPrivate : public std::enable_shared_from_this<EventTapDeliveryPrivate>
{
public:
    using Callback = std::function<void(const InputEventPtr &event)>;
    // The screens to place events on; called on the main thread.
    using ScreensSource = std::function<DisplayConfigurationPtr()>;

    static constexpr std::size_t kMaxWaitingEvents = 100000;

    // Without a screens source, ScreenList::shared().current().
    EventTapDeliveryPrivate(Callback callback, int timeoutMs, ScreensSource screens = {});

    // Reader thread. The event is not touched by the reader afterwards; the
    // main thread fills in its desktop location before handing it out.
    void post(std::shared_ptr<InputEvent> event);

    // Any thread.
    void setEnabled(bool enabled);
    bool isEnabled() const;
    void setTimeoutMs(int timeoutMs);
    int timeoutMs() const { return m_timeoutMs.load(); }

    // Main thread.
    void close();

private:
    struct Waiting
    {
        std::shared_ptr<InputEvent> event;
        HostClock::Ticks postedAt = 0;
        bool isNotice = false;
    };

    bool hasTimedOutLocked(HostClock::Ticks now) const;
    void disableForTimeoutLocked(HostClock::Ticks now);
    void scheduleDrainLocked();
    void drain();
    bool shouldDeliver(const Waiting &waiting) const;

    const Callback m_callback;
    const ScreensSource m_screens;
    std::atomic<int> m_timeoutMs;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    std::deque<Waiting> m_waiting;
    bool m_drainScheduled = false;
    bool m_enabled = false;
    bool m_closed = false;
};

} // namespace plat
