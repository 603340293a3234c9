#include "QLXSharedEditing/Source/Visualization/MouseCursorManager.h"

#include "QLXSharedEditing/Source/Visualization/MouseCursorDataSource.h"

#include <algorithm>

MouseCursorDataSource::~MouseCursorDataSource() = default;

namespace {
std::vector<MetadataRecorderCursorEventPtr> cursorSnapshot(const MetadataRecorderPtr &metadata)
{
    std::vector<MetadataRecorderCursorEventPtr> events;
    if (metadata) {
        if (auto copy = metadata->copyOfCursorEvents())
            events = std::move(*copy);
    }
    events.erase(std::remove(events.begin(), events.end(), nullptr), events.end());
    return events;
}
} // namespace

MouseCursorManager::MouseCursorManager(MetadataRecorderPtr metadata)
    : m_metadata(std::move(metadata))
    , m_cursorEvents(cursorSnapshot(m_metadata))
{}

MouseCursorManager::MouseCursorManager(MetadataRecorderPtr metadata, NoSnapshot)
    : m_metadata(std::move(metadata))
{}

MouseCursorManager::~MouseCursorManager() = default;

bool MouseCursorManager::hasMouseEvents() const { return !m_cursorEvents.empty(); }

MetadataRecorderCursorEventPtr MouseCursorManager::cursorForAbsoluteTimestamp(double seconds) const
{
    // The first sample later than the time; the one before it is in effect.
    // Recorded order is time order (the recorder stores samples as they come).
    const auto later = std::upper_bound(
        m_cursorEvents.begin(), m_cursorEvents.end(), seconds,
        [](double t, const MetadataRecorderCursorEventPtr &event) { return t < event->timestamp(); });
    if (later == m_cursorEvents.begin())
        return nullptr;
    return *(later - 1);
}

MetadataRecorderCursorEventPtr MouseCursorManager::cursorForTime(double seconds) const
{
    const double start = m_metadata ? m_metadata->startTimeOfRecording() : 0.0;
    return cursorForAbsoluteTimestamp(start + seconds);
}

MetadataRecorderCursorEventPtr MouseCursorManager::cursorUsingDatasource(const MouseCursorDataSource *dataSource) const
{
    if (dataSource) {
        const plat::MediaTime absolute = dataSource->currentAbsoluteCursorTimeFromLastVideoFrame();
        if (absolute.isValid())
            return cursorForAbsoluteTimestamp(absolute.seconds());
    }
    return cursorForTime(dataSource ? dataSource->currentCursorTimeInSeconds() : 0.0);
}
