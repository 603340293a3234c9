#include "QLXShared/Source/Utils/MovingAverageOverTime.h"

#include "QLXShared/Source/Logging/QLXLog.h"
#include "QLXShared/Source/Utils/HostTime.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double kNotReached = std::numeric_limits<double>::quiet_NaN();

} // namespace

MovingAverageOverTime::MovingAverageOverTime()
{
    qlx_useconds(); // sets up QLX_USECONDS_TIMESCALE
    m_timeWidth = QLX_USECONDS_TIMESCALE;
    resetAverages();
}

MovingAverageOverTime::~MovingAverageOverTime() { clearAverages(); }

void MovingAverageOverTime::setTimeWidth(double seconds)
{
    if (!std::isfinite(seconds) || seconds <= 0) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "MovingAverageOverTime: ignoring time width %g s", seconds);
        return;
    }
    std::lock_guard lock(m_mutex);
    const double buckets = std::trunc(double(m_averagesToKeep) / seconds);
    m_averagesToKeep = int(std::clamp(buckets, double(kMinimumAveragesToKeep), double(kMaximumAveragesToKeep)));
    m_timeWidth = seconds * QLX_USECONDS_TIMESCALE;
    zeroAveragesLocked();
}

void MovingAverageOverTime::clearAverages()
{
    std::lock_guard lock(m_mutex);
    m_totals.clear();
    m_totals.shrink_to_fit();
}

void MovingAverageOverTime::zeroAverages()
{
    std::lock_guard lock(m_mutex);
    zeroAveragesLocked();
}

void MovingAverageOverTime::resetAverages() { zeroAverages(); }

// Empty buckets, and no current bucket: the next value starts the clock.
void MovingAverageOverTime::zeroAveragesLocked()
{
    m_totals.assign(std::size_t(m_averagesToKeep), kNotReached);
    m_lastTimeBucketsShifted = 0;
}

void MovingAverageOverTime::addValue(double value)
{
    std::lock_guard lock(m_mutex);
    // Read under the lock: a time read before another thread moved the
    // window on would lie before the current bucket.
    const std::uint64_t now = currentHostTime();
    if (m_totals.empty())
        return;
    if (m_lastTimeBucketsShifted == 0)
        m_lastTimeBucketsShifted = now;
    shiftBucketsLocked(now);
    // The bucket the first value opens is reached from that moment on.
    if (std::isnan(m_totals.front()))
        m_totals.front() = 0;
    m_totals.front() += value;
}

// Moves the window on by every whole bucket width since bucket 0 started:
// each step shifts the totals one place towards the end (the last falls off)
// and opens an empty bucket 0. After as many steps as there are buckets every
// total is 0, so longer pauses only advance the start.
void MovingAverageOverTime::shiftBucketsLocked(std::uint64_t now)
{
    if (now <= m_lastTimeBucketsShifted)
        return;
    const double steps = std::floor(double(now - m_lastTimeBucketsShifted) / m_timeWidth);
    if (!(steps >= 1))
        return;
    const double shifts = std::min(steps, double(m_totals.size()));
    for (int i = 0; i < int(shifts); ++i) {
        std::move_backward(m_totals.begin(), m_totals.end() - 1, m_totals.end());
        m_totals.front() = 0;
    }
    m_lastTimeBucketsShifted += std::uint64_t(steps * m_timeWidth);
}

double MovingAverageOverTime::average() const
{
    std::lock_guard lock(m_mutex);
    double sum = 0;
    int reached = 0;
    for (std::size_t i = 1; i < m_totals.size(); ++i) {
        if (std::isnan(m_totals[i]))
            continue;
        sum += m_totals[i];
        ++reached;
    }
    if (reached == 0)
        return 0;
    return sum / reached * (QLX_USECONDS_TIMESCALE / m_timeWidth);
}

int MovingAverageOverTime::averagesToKeep() const
{
    std::lock_guard lock(m_mutex);
    return m_averagesToKeep;
}

double MovingAverageOverTime::timeWidth() const
{
    std::lock_guard lock(m_mutex);
    return m_timeWidth;
}

std::uint64_t MovingAverageOverTime::currentHostTime() const { return qlx_useconds(); }
