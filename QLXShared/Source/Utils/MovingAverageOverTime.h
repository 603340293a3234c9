#pragma once
// A rate per second of values added at irregular moments (frames written,
// buffers rendered), averaged over a sliding window of time buckets on the
// host clock. Bucket 0 collects the current interval; the average is taken
// over the finished buckets only, so the first interval answers 0.
//
// Threads: its own mutex; any thread may add values and read the average.
#include "QLXSharedExport.h"

#include <cstdint>
#include <mutex>
#include <vector>

class QLXSHARED_EXPORT MovingAverageOverTime
{
public:
    static constexpr int kDefaultAveragesToKeep = 5;
    static constexpr int kMinimumAveragesToKeep = 3;
    // Far more than any width in use needs; keeps a tiny width from asking
    // for an unbounded number of buckets.
    static constexpr int kMaximumAveragesToKeep = 1 << 20;

    // Five empty buckets of one second each.
    MovingAverageOverTime();
    virtual ~MovingAverageOverTime();
    MovingAverageOverTime(const MovingAverageOverTime &) = delete;
    MovingAverageOverTime &operator=(const MovingAverageOverTime &) = delete;

    // Buckets of `seconds` each; their number becomes the current number
    // divided by the width (truncated, at least 3). Empties the filter. A width
    // that is not a positive finite number is refused with a warning and
    // changes nothing.
    void setTimeWidth(double seconds);

    // Releases the buckets; values added afterwards are dropped until
    // zeroAverages() or resetAverages().
    void clearAverages();
    // New buckets, none reached yet.
    void zeroAverages();
    // zeroAverages().
    void resetAverages();

    // Adds the value to the current bucket, first moving the window on by
    // every bucket width that has passed since the current bucket started.
    void addValue(double value);

    // The mean total of the finished buckets that were reached, per second;
    // 0 when none has finished.
    double average() const;

    int averagesToKeep() const;
    // The width of one bucket in host clock ticks.
    double timeWidth() const;

protected:
    // The host time the filter measures with; tests drive their own clock.
    virtual std::uint64_t currentHostTime() const;

private:
    void zeroAveragesLocked();
    void shiftBucketsLocked(std::uint64_t now);

    mutable std::mutex m_mutex;
    int m_averagesToKeep = kDefaultAveragesToKeep;
    double m_timeWidth = 0; // host ticks per bucket
    std::vector<double> m_totals; // NaN: bucket not reached yet
    std::uint64_t m_lastTimeBucketsShifted = 0; // start of bucket 0; 0 before the first value
};
