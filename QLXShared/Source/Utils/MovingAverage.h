#pragma once
// The mean of the last `windowSize` values added (a ring buffer), for
// smoothing levels and rates shown to the user or fed to a controller.
//
// Threads: its own mutex. Producers on one thread (an audio callback) and
// readers on another may share one instance.
#include "QLXSharedExport.h"

#include <mutex>
#include <vector>

class QLXSHARED_EXPORT MovingAverage
{
public:
    static constexpr int kDefaultWindowSize = 20;
    static constexpr int kMinimumWindowSize = 3;

    // An empty ring of kDefaultWindowSize slots.
    MovingAverage();
    ~MovingAverage();
    MovingAverage(const MovingAverage &) = delete;
    MovingAverage &operator=(const MovingAverage &) = delete;

    int windowSize() const;
    // Empties the filter and gives it `windowSize` zero-filled slots. A size
    // below kMinimumWindowSize throws plat::Exception "MovingAvg" ("Invalid
    // window size, must be > 2") and leaves the filter as it was.
    void setWindowSize(int windowSize);

    // Stores the value in the next slot, overwriting the oldest once full.
    // Does nothing after freeData() until the next setWindowSize().
    void add(double value);

    // The mean of the values held (all slots once the ring has wrapped, else
    // the slots written so far); 0 when there are none.
    double average() const;

    // Releases the ring; dataCount becomes 0 and windowFull false.
    void freeData();

    bool windowFull() const;
    void setWindowFull(bool windowFull);
    // The index of the next slot to write.
    int dataCount() const;
    void setDataCount(int dataCount);

private:
    void freeDataLocked();

    mutable std::mutex m_mutex;
    std::vector<double> m_data;
    int m_windowSize = 0;
    int m_dataCount = 0;
    bool m_windowFull = false;
};
