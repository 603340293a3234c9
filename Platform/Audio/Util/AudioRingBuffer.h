#pragma once
// A ring of non-interleaved audio frames addressed by 64-bit sample time:
// one writer stores runs of frames at their sample times, one reader fetches
// any range of sample times the ring still holds. The ring remembers the
// range it holds as time bounds [start, end).
//
// Store: a run later than the end leaves a gap that reads as silence; a run
// that starts before the end (time went backwards) discards everything
// held; the oldest frames make room when the ring is full. Fetch: parts of
// the range the ring does not hold read as silence; a range that reaches
// past both ends is refused (kTooMuch).
//
// Threads: one writer thread (Store, SetTimeBounds) and one reader thread
// (Fetch, GetTimeBounds) may run at once without a lock; the time bounds
// pass between them through a lock-free queue of 32 entries, and a reader
// that cannot read a consistent entry in 8 tries answers kCPUOverload. So
// does a fetch whose frames the writer overwrote while they were copied (a
// reader that fell a whole ring behind): it reads silence instead of a mix
// of old and new frames. The ring's bytes are only ever touched with relaxed
// atomic accesses, so that overlap is no data race.
// Allocate and Deallocate need both sides stopped. Store and Fetch allocate
// nothing and take no lock.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Util/AudioPlaneList.h"

#include <QtCore/QtGlobal>

#include <atomic>
#include <cstddef>
#include <vector>

namespace plat {

class PLAT_AUDIO_EXPORT AudioRingBuffer
{
public:
    using SampleTime = qint64;

    // Result codes of Store, Fetch and GetTimeBounds.
    enum : qint32 {
        kOK = 0,
        kTooMuch = 3, // a store beyond the capacity, or a fetch reaching past both ends
        kCPUOverload = 4, // no consistent time bounds could be read, or the frames were overwritten while read
    };

    AudioRingBuffer();
    virtual ~AudioRingBuffer();
    AudioRingBuffer(const AudioRingBuffer &) = delete;
    AudioRingBuffer &operator=(const AudioRingBuffer &) = delete;

    // Room for `capacityFrames` frames (rounded up to a power of two) of
    // `channels` planes of `bytesPerFrame` bytes each, zero-filled; time
    // bounds [0, 0). Replaces what was held before.
    void Allocate(int channels, quint32 bytesPerFrame, quint32 capacityFrames);
    void Deallocate();

    // Copies `frames` frames from the planes of `source` (one per channel;
    // missing planes and short planes store silence) to the sample times
    // [start, start + frames).
    virtual qint32 Store(const AudioPlaneList *source, quint32 frames, SampleTime start);

    // Fills `destination` (one plane per channel, each holding at least
    // frames × bytes per frame; shorter planes get what fits) with the
    // frames at [start, start + frames); negative times read from 0.
    virtual qint32 Fetch(AudioPlaneList *destination, quint32 frames, SampleTime start);

    qint32 GetTimeBounds(SampleTime &startTime, SampleTime &endTime) const;
    void SetTimeBounds(SampleTime startTime, SampleTime endTime);

    quint32 GetCapacityFrames() const { return m_capacityFrames; }
    int GetNumberChannels() const { return m_channels; }
    quint32 GetBytesPerFrame() const { return m_bytesPerFrame; }

private:
    struct TimeBounds
    {
        std::atomic<SampleTime> startTime {0};
        std::atomic<SampleTime> endTime {0};
        std::atomic<quint32> updateCounter {0};
    };
    static constexpr quint32 kTimeBoundsQueueSize = 32;
    static constexpr quint32 kTimeBoundsQueueMask = kTimeBoundsQueueSize - 1;

    quint32 frameOffset(SampleTime frame) const { return quint32(frame & m_capacityFramesMask) * m_bytesPerFrame; }
    SampleTime startTime() const;
    SampleTime endTime() const;
    void zeroRange(quint32 offset, quint32 bytes);
    void storePlanes(quint32 ringOffset, const AudioPlaneList *source, quint32 sourceOffset, quint32 bytes);
    void fetchPlanes(AudioPlaneList *destination, quint32 destinationOffset, quint32 ringOffset, quint32 bytes) const;
    static void zeroPlanes(AudioPlaneList *destination, quint32 offset, quint32 bytes);

    std::vector<std::byte> m_storage;
    std::vector<std::byte *> m_buffers;
    int m_channels = 0;
    quint32 m_bytesPerFrame = 0;
    quint32 m_capacityFrames = 0;
    SampleTime m_capacityFramesMask = 0;
    quint32 m_capacityBytes = 0;

    TimeBounds m_timeBoundsQueue[kTimeBoundsQueueSize];
    std::atomic<quint32> m_timeBoundsQueuePtr {0};
};

} // namespace plat
