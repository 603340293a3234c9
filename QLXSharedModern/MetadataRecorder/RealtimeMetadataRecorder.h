#pragma once
// The live recorder of a recording in progress: it keeps no input records
// and hands every input event straight to the event handler (which draws
// the click, key and label overlays); it keeps cursor and screen records,
// and answers the last cursor sample for the live cursor renderer.
//
// A live recorder lives as long as a display-capturing preset is taken up,
// which can be many hours, and is never archived: it keeps only the newest
// kMaxCursorEvents cursor records, and the first screen record with the
// newest kMaxScreenEvents - 1 after it.
//
// Threads: as MetadataRecorder; mostRecentScreenEvent is guarded by its own
// leaf mutex.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include <mutex>

class QLXSHAREDMODERN_EXPORT RealtimeMetadataRecorder : public MetadataRecorder
{
public:
    static constexpr std::size_t kMaxCursorEvents = 4096;
    static constexpr std::size_t kMaxScreenEvents = 256;

    RealtimeMetadataRecorder();
    ~RealtimeMetadataRecorder() override;

    // Only calls the event handler: nothing is stored, the queue is not taken.
    void recordEvent(const plat::InputEventPtr &event) override;
    // The last cursor sample made, stored or not.
    MetadataRecorderCursorEventPtr mostRecentCursorEvent() const { return lastSeenCursorEvent(); }

    // Set only by the owner.
    MetadataRecorderScreenEventPtr mostRecentScreenEvent() const;
    void setMostRecentScreenEvent(MetadataRecorderScreenEventPtr event);

protected:
    std::shared_ptr<MetadataRecorder> makeEmptyRecorder() const override;

private:
    mutable std::mutex m_screenEventMutex; // guards m_mostRecentScreenEvent
    MetadataRecorderScreenEventPtr m_mostRecentScreenEvent;
};
