#pragma once
// Counts the clicks of mouse buttons: a press of the same button within the
// double-click interval and distance of the previous press continues the
// series (2 for a double click, 3 for a triple click, …); anything else
// starts a new one. A release answers the count of its button's last press.
//
// Internal to PlatformInput.
// Threads: owned by the event tap's reader thread.
#include "Platform/Foundation/HostClock.h"

#include <QtCore/QPoint>

#include <array>
#include <cstdint>

namespace plat {

class ClickCounterPrivate
{
public:
    ClickCounterPrivate(HostClock::Ticks intervalTicks, int maxDistancePixels);

    std::int64_t press(int buttonNumber, HostClock::Ticks time, QPoint position);
    std::int64_t release(int buttonNumber) const;

private:
    static constexpr int kTrackedButtons = 32;

    const HostClock::Ticks m_intervalTicks;
    const int m_maxDistancePixels;
    int m_lastButton = -1;
    HostClock::Ticks m_lastPressTime = 0;
    QPoint m_lastPosition;
    std::int64_t m_count = 0;
    std::array<std::int64_t, kTrackedButtons> m_countOfLastPress {};
};

} // namespace plat
