#include "Platform/Input/EventTapDeliveryPrivate.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Display/ScreenList.h"

#include <algorithm>
#include <utility>

namespace plat {

EventTapDeliveryPrivate::EventTapDeliveryPrivate(Callback callback, int timeoutMs, ScreensSource screens)
    : m_callback(std::move(callback))
    , m_screens(screens ? std::move(screens) : ScreensSource([] { return ScreenList::shared().current(); }))
    , m_timeoutMs(std::max(0, timeoutMs))
{}

void EventTapDeliveryPrivate::post(std::shared_ptr<InputEvent> event)
{
    const HostClock::Ticks now = HostClock::now();
    std::lock_guard lock(m_mutex);
    if (m_closed || !m_enabled)
        return;
    if (hasTimedOutLocked(now)) {
        disableForTimeoutLocked(now);
        return;
    }
    m_waiting.push_back({std::move(event), now, false});
    scheduleDrainLocked();
}

bool EventTapDeliveryPrivate::hasTimedOutLocked(HostClock::Ticks now) const
{
    if (m_waiting.size() >= kMaxWaitingEvents)
        return true;
    const auto oldest = std::find_if(m_waiting.begin(), m_waiting.end(),
                                     [](const Waiting &waiting) { return !waiting.isNotice; });
    if (oldest == m_waiting.end())
        return false;
    const HostClock::Ticks timeout = HostClock::fromMilliseconds(std::uint64_t(std::max(0, m_timeoutMs.load())));
    return now > oldest->postedAt && now - oldest->postedAt > timeout;
}

void EventTapDeliveryPrivate::disableForTimeoutLocked(HostClock::Ticks now)
{
    m_enabled = false;
    m_waiting.clear();
    auto notice = std::make_shared<InputEvent>();
    notice->type = InputEventType::TapDisabledByTimeout;
    notice->timestamp = now;
    m_waiting.push_back({std::move(notice), now, true});
    scheduleDrainLocked();
}

void EventTapDeliveryPrivate::scheduleDrainLocked()
{
    if (m_drainScheduled)
        return;
    m_drainScheduled = true;
    std::weak_ptr<EventTapDeliveryPrivate> weakSelf = weak_from_this();
    DispatchQueue::main()->async([weakSelf] {
        if (const auto self = weakSelf.lock())
            self->drain();
    });
}

bool EventTapDeliveryPrivate::shouldDeliver(const Waiting &waiting) const
{
    std::lock_guard lock(m_mutex);
    return !m_closed && (waiting.isNotice || m_enabled);
}

void EventTapDeliveryPrivate::drain()
{
    std::deque<Waiting> batch;
    {
        std::lock_guard lock(m_mutex);
        batch.swap(m_waiting);
        m_drainScheduled = false;
    }
    DisplayConfigurationPtr screens;
    for (Waiting &waiting : batch) {
        if (!shouldDeliver(waiting))
            continue;
        if (!waiting.isNotice) {
            if (!screens)
                screens = m_screens();
            if (screens)
                waiting.event->location = screens->desktopPointFromRootPixel(waiting.event->rootPixel);
        }
        const InputEventPtr published = std::move(waiting.event);
        m_callback(published);
    }
}

void EventTapDeliveryPrivate::setEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_enabled = enabled;
    if (!enabled) {
        std::erase_if(m_waiting, [](const Waiting &waiting) { return !waiting.isNotice; });
    }
}

bool EventTapDeliveryPrivate::isEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

void EventTapDeliveryPrivate::setTimeoutMs(int timeoutMs) { m_timeoutMs.store(std::max(0, timeoutMs)); }

void EventTapDeliveryPrivate::close()
{
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_enabled = false;
    m_waiting.clear();
}

} // namespace plat
