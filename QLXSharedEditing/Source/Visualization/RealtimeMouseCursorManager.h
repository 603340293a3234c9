#pragma once
// The cursor manager of a recording in progress: whatever time it is asked
// about, it answers the newest pointer sample the live input recorder saw,
// so the live picture always shows the pointer where it is now. It keeps no
// snapshot of its own.
//
// Threads: any thread may ask (the recorder guards its samples).
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/Visualization/MouseCursorManager.h"

#include <memory>

class RealtimeMetadataRecorder;

class QLXSHAREDEDITING_EXPORT RealtimeMouseCursorManager : public MouseCursorManager
{
public:
    explicit RealtimeMouseCursorManager(std::shared_ptr<RealtimeMetadataRecorder> realtimeMetadata);
    ~RealtimeMouseCursorManager() override;

    // Always: live samples arrive after the manager is made.
    bool hasMouseEvents() const override { return true; }
    // The recorder when it is a live one, else null.
    std::shared_ptr<RealtimeMetadataRecorder> realtimeMetadata() const;
    // The newest live sample whatever the time; null before the first one.
    MetadataRecorderCursorEventPtr cursorForTime(double seconds) const override;
};
