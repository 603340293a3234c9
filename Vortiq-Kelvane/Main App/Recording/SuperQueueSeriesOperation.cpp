#include "Recording/SuperQueueSeriesOperation.h"

#include "Recording/SuperQueueSeries.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <utility>

std::shared_ptr<SuperQueueSeriesOperation> SuperQueueSeriesOperation::operationWithSeries(
    std::shared_ptr<SuperQueueSeries> series)
{
    return std::make_shared<SuperQueueSeriesOperation>(std::move(series));
}

SuperQueueSeriesOperation::SuperQueueSeriesOperation(std::shared_ptr<SuperQueueSeries> series)
    : SuperQueueOperation(series ? series->name() : QString())
    , m_series(std::move(series))
{}

SuperQueueSeriesOperation::~SuperQueueSeriesOperation() = default;

void SuperQueueSeriesOperation::main()
{
    if (m_series)
        m_series->startAndWaitForCompletion();
}

void SuperQueueSeriesOperation::cancel()
{
    SuperQueueOperation::cancel();
    QLXLogInArea(kLoggingSuperQueueSeries, kQLXLogFlagInfo, kQLXLogAsync, "Cancelling Series: ");
    if (m_series)
        m_series->cancelAllOperations();
}
