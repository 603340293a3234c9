#include "QLXShared/Source/Utils/MovingAverage.h"

#include "Platform/Foundation/Exception.h"

#include <algorithm>

MovingAverage::MovingAverage() { setWindowSize(kDefaultWindowSize); }

MovingAverage::~MovingAverage() { freeData(); }

int MovingAverage::windowSize() const
{
    std::lock_guard lock(m_mutex);
    return m_windowSize;
}

void MovingAverage::setWindowSize(int windowSize)
{
    if (windowSize < kMinimumWindowSize)
        throw plat::Exception(QStringLiteral("MovingAvg"), QStringLiteral("Invalid window size, must be > 2"));
    std::lock_guard lock(m_mutex);
    m_windowSize = windowSize;
    freeDataLocked();
    m_data.assign(std::size_t(windowSize), 0.0);
}

void MovingAverage::add(double value)
{
    std::lock_guard lock(m_mutex);
    if (m_data.empty())
        return;
    // Also wraps a count set out of range through setDataCount().
    if (m_dataCount >= int(m_data.size()) || m_dataCount < 0) {
        m_dataCount = 0;
        m_windowFull = true;
    }
    m_data[std::size_t(m_dataCount)] = value;
    ++m_dataCount;
}

double MovingAverage::average() const
{
    std::lock_guard lock(m_mutex);
    const int held = m_windowFull ? m_windowSize : m_dataCount;
    const int count = std::clamp(held, 0, int(m_data.size()));
    if (count == 0)
        return 0;
    double sum = 0;
    for (int i = 0; i < count; ++i)
        sum += m_data[std::size_t(i)];
    return sum / count;
}

void MovingAverage::freeData()
{
    std::lock_guard lock(m_mutex);
    freeDataLocked();
}

void MovingAverage::freeDataLocked()
{
    m_data.clear();
    m_data.shrink_to_fit();
    m_dataCount = 0;
    m_windowFull = false;
}

bool MovingAverage::windowFull() const
{
    std::lock_guard lock(m_mutex);
    return m_windowFull;
}

void MovingAverage::setWindowFull(bool windowFull)
{
    std::lock_guard lock(m_mutex);
    m_windowFull = windowFull;
}

int MovingAverage::dataCount() const
{
    std::lock_guard lock(m_mutex);
    return m_dataCount;
}

void MovingAverage::setDataCount(int dataCount)
{
    std::lock_guard lock(m_mutex);
    m_dataCount = dataCount;
}
