#pragma once
// The operation that stands for one series in the SuperQueue: running it runs
// the series to its end; cancelling it cancels every operation of the series
// (a series cancelled before it started never runs, and its completion
// handler is never called).
//
// Threads: see SuperQueueOperation; main() runs on the SuperQueue's worker.
#include "Recording/SuperQueueOperation.h"

#include <memory>

class SuperQueueSeries;

class VORTIQKELVANEAPP_EXPORT SuperQueueSeriesOperation : public SuperQueueOperation
{
public:
    static std::shared_ptr<SuperQueueSeriesOperation> operationWithSeries(std::shared_ptr<SuperQueueSeries> series);

    explicit SuperQueueSeriesOperation(std::shared_ptr<SuperQueueSeries> series);
    ~SuperQueueSeriesOperation() override;

    const std::shared_ptr<SuperQueueSeries> &series() const { return m_series; }
    void cancel() override;

protected:
    void main() override;

private:
    const std::shared_ptr<SuperQueueSeries> m_series; // null for a nil series: the operation does nothing
};
