#pragma once
// The audio engine's input ring: a plat::AudioRingBuffer that also counts the
// frames stored and not yet fetched, from where the last successful store
// ended and where the next fetch starts, and names the ring's result codes.
//
// The count is the distance between the end of the newest store and the end
// of the newest fetch, never above the capacity; it does not look at the
// ring's own time bounds. Counting is off (count 0) after construction,
// Clear and ResetNumberOfFramesInBuffer, and starts again at the next store.
//
// Threads: not synchronised: its owner serialises every call on one lock.
// Store, Fetch and NumberOfFramesInBuffer allocate nothing, take no lock and
// do constant work beyond the ring's copy.
#include "QLXSharedExport.h"
#include "Platform/Audio/Util/AudioRingBuffer.h"

#include <QtCore/QtGlobal>

class QLXSHARED_EXPORT QLXRingBuffer : public plat::AudioRingBuffer
{
public:
    QLXRingBuffer();
    ~QLXRingBuffer() override;

    qint32 Store(const plat::AudioPlaneList *source, quint32 frames, SampleTime start) override;
    qint32 Fetch(plat::AudioPlaneList *destination, quint32 frames, SampleTime start) override;

    // Empties the ring's time bounds ([0, 0)) and stops counting.
    void Clear();
    // Stops counting; the ring keeps its frames and time bounds.
    void ResetNumberOfFramesInBuffer();
    quint32 NumberOfFramesInBuffer() const;
    // The capacity minus NumberOfFramesInBuffer.
    quint32 NumberOfUnreadFramesInBuffer() const;

    // The text of a result code ("OK" for every code without its own text).
    static const char *ErrorCodeDescription(qint32 code);

private:
    SampleTime mStoreEndTime = -1;
    SampleTime mFetchStartTime = -1;
};
