#include "Platform/Input/ClickCounterPrivate.h"

#include <cstdlib>

namespace plat {

ClickCounterPrivate::ClickCounterPrivate(HostClock::Ticks intervalTicks, int maxDistancePixels)
    : m_intervalTicks(intervalTicks)
    , m_maxDistancePixels(maxDistancePixels)
{}

std::int64_t ClickCounterPrivate::press(int buttonNumber, HostClock::Ticks time, QPoint position)
{
    const bool continues = buttonNumber == m_lastButton && time >= m_lastPressTime
                           && time - m_lastPressTime <= m_intervalTicks
                           && std::abs(position.x() - m_lastPosition.x()) <= m_maxDistancePixels
                           && std::abs(position.y() - m_lastPosition.y()) <= m_maxDistancePixels;
    m_count = continues ? m_count + 1 : 1;
    m_lastButton = buttonNumber;
    m_lastPressTime = time;
    m_lastPosition = position;
    if (buttonNumber >= 0 && buttonNumber < kTrackedButtons)
        m_countOfLastPress[std::size_t(buttonNumber)] = m_count;
    return m_count;
}

std::int64_t ClickCounterPrivate::release(int buttonNumber) const
{
    if (buttonNumber < 0 || buttonNumber >= kTrackedButtons)
        return 1;
    const std::int64_t count = m_countOfLastPress[std::size_t(buttonNumber)];
    return count > 0 ? count : 1;
}

} // namespace plat
