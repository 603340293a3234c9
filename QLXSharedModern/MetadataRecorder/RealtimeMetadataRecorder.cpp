#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"

RealtimeMetadataRecorder::RealtimeMetadataRecorder() { setRecordLimits(kMaxCursorEvents, kMaxScreenEvents); }

RealtimeMetadataRecorder::~RealtimeMetadataRecorder() = default;

void RealtimeMetadataRecorder::recordEvent(const plat::InputEventPtr &event)
{
    if (event && !isHeldBackWhilePaused(*event))
        callEventHandler(event);
}

MetadataRecorderScreenEventPtr RealtimeMetadataRecorder::mostRecentScreenEvent() const
{
    std::lock_guard lock(m_screenEventMutex);
    return m_mostRecentScreenEvent;
}

void RealtimeMetadataRecorder::setMostRecentScreenEvent(MetadataRecorderScreenEventPtr event)
{
    std::lock_guard lock(m_screenEventMutex);
    m_mostRecentScreenEvent = std::move(event);
}

std::shared_ptr<MetadataRecorder> RealtimeMetadataRecorder::makeEmptyRecorder() const
{
    return std::make_shared<RealtimeMetadataRecorder>();
}
