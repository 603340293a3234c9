#pragma once
// Finds the recorded cursor sample in effect at a time: the last sample whose
// time stamp is not later than the time (of equal time stamps, the later
// one). Before the first sample there is none; from the last sample on, the
// last one stays in effect (the cursor does not vanish at the end of the
// record). Samples are searched by bisection over a snapshot taken when the
// manager is made.
//
// Threads: immutable after construction (a live subclass may answer from the
// recorder instead); any thread may ask.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/MetadataRecorder/MetadataRecorder.h"

#include <memory>
#include <vector>

class MouseCursorDataSource;

class QLXSHAREDEDITING_EXPORT MouseCursorManager
{
public:
    explicit MouseCursorManager(MetadataRecorderPtr metadata);
    // For managers that answer from the recorder itself (live recordings):
    // no snapshot of the samples is taken.
    enum NoSnapshot { kNoSnapshot };
    MouseCursorManager(MetadataRecorderPtr metadata, NoSnapshot);
    virtual ~MouseCursorManager();

    virtual bool hasMouseEvents() const;
    // The sample in effect at host-clock seconds; null before the first.
    MetadataRecorderCursorEventPtr cursorForAbsoluteTimestamp(double seconds) const;
    // Uses the data source's absolute time when valid, else its recording
    // time (0 for no data source).
    MetadataRecorderCursorEventPtr cursorUsingDatasource(const MouseCursorDataSource *dataSource) const;
    // The sample in effect `seconds` after the recording's start.
    virtual MetadataRecorderCursorEventPtr cursorForTime(double seconds) const;

    const MetadataRecorderPtr &metadata() const { return m_metadata; }
    const std::vector<MetadataRecorderCursorEventPtr> &cursorEvents() const { return m_cursorEvents; }

private:
    const MetadataRecorderPtr m_metadata;
    const std::vector<MetadataRecorderCursorEventPtr> m_cursorEvents;
};
