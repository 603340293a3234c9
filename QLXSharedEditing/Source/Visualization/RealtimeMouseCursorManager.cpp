#include "QLXSharedEditing/Source/Visualization/RealtimeMouseCursorManager.h"

#include "QLXSharedModern/MetadataRecorder/RealtimeMetadataRecorder.h"

RealtimeMouseCursorManager::RealtimeMouseCursorManager(std::shared_ptr<RealtimeMetadataRecorder> realtimeMetadata)
    : MouseCursorManager(std::move(realtimeMetadata), MouseCursorManager::kNoSnapshot)
{}

RealtimeMouseCursorManager::~RealtimeMouseCursorManager() = default;

std::shared_ptr<RealtimeMetadataRecorder> RealtimeMouseCursorManager::realtimeMetadata() const
{
    return std::dynamic_pointer_cast<RealtimeMetadataRecorder>(metadata());
}

MetadataRecorderCursorEventPtr RealtimeMouseCursorManager::cursorForTime(double) const
{
    const std::shared_ptr<RealtimeMetadataRecorder> live = realtimeMetadata();
    return live ? live->mostRecentCursorEvent() : nullptr;
}
