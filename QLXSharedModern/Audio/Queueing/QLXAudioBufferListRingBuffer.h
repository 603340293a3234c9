#pragma once
// The audio engine's input queue: a ring of 32-bit float non-interleaved
// frames addressed by sample time. Capture callbacks store buffers at their
// own sample times; the render thread fetches at its own clock plus an
// offset fixed at the first fetch, so that the backlog (frames stored and
// not yet fetched) starts at the dequeue latency and then moves with the
// difference between the two clocks. The engine's drift control reads the
// average backlog to trim its varispeed.
//
// States: empty (nothing stored since the last reset: a fetch gives
// silence), priming (stored, but a fetch gives silence until the backlog
// reaches the frames wanted plus the latency; that fetch fixes the offset),
// flowing. Time going backwards at a store, a new latency and a failed
// fetch reset to empty.
//
// Threads: the queue's mutex guards the ring, its count and the timestamps;
// it is held only for the constant work of one store or fetch (a copy of the
// frames, no allocation, no logging, no blocking call), so the render
// thread may take it. Lock order: the engine's lock, then this mutex, then
// the moving averages' own locks. Logging happens after the mutex is left,
// and never on the fetch path (it runs on the render thread).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"

#include "QLXShared/Source/Audio/QLXRingBuffer.h"
#include "QLXShared/Source/Utils/MovingAverage.h"

#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <memory>
#include <mutex>

class AudioDevice;

// User default: multiplier of the dequeue latency (registered 1.1, read
// clamped to 1.1 ... 10).
QLXSHAREDMODERN_EXPORT extern const QString kqlxAudioRingLatency;

class QLXSHAREDMODERN_EXPORT QLXAudioBufferListRingBuffer
{
public:
    static constexpr quint32 kInitialDequeueLatencyInFrames = 512;
    static constexpr int kBacklogAverageWindow = 100;
    static constexpr int kEnqueueAverageWindow = 20;

    static std::shared_ptr<QLXAudioBufferListRingBuffer> nonInterleavedBufferWith(quint32 channels,
                                                                                  quint32 frameCapacityPerChannel);
    // Refuses a format that is not PCM or that is interleaved.
    static std::shared_ptr<QLXAudioBufferListRingBuffer> nonInterleavedBufferFor(
        const QLXAudioStreamBasicDescription &format, quint32 frameCapacityPerChannel, plat::ErrorPtr *error = nullptr);

    QLXAudioBufferListRingBuffer(quint32 channels, quint32 frameCapacityPerChannel);
    ~QLXAudioBufferListRingBuffer();
    QLXAudioBufferListRingBuffer(const QLXAudioBufferListRingBuffer &) = delete;
    QLXAudioBufferListRingBuffer &operator=(const QLXAudioBufferListRingBuffer &) = delete;

    // Stores the sample buffer's float frames at its presentation time's
    // value (captured audio is stamped in samples).
    bool enqueueSampleBuffer(const plat::SampleBufferPtr &sampleBuffer, plat::ErrorPtr *error = nullptr);
    // Stores the list's frames (byte size of its first plane / 4) at
    // sample time `timestamp`.
    bool enqueueAudioBufferList(const plat::AudioPlaneList *list, qint64 timestamp, plat::ErrorPtr *error = nullptr);
    // Fetches up to `framesWanted` frames for the reader's sample time into
    // `list` and answers how many it delivered; silence and 0 while empty or
    // priming. Allocates nothing and does not log: callable on the render
    // thread with a list sized beforehand.
    quint32 dequeueIntoABL(plat::AudioPlaneList *list, quint32 framesWanted, qint64 sampleTime,
                           plat::ErrorPtr *error = nullptr);

    void resetTimestampOffsets();
    void resetEnqueueMovingAverage();

    static double latencyMultiplier();
    // Latency from both devices' safety offsets and buffer sizes; nothing
    // without both devices.
    void computeDequeueLatencyBaseOnInDevice(const std::shared_ptr<AudioDevice> &inDevice,
                                             const std::shared_ptr<AudioDevice> &outDevice);
    // The same from the four figures: (sum) × latencyMultiplier(); a new
    // whole value is stored and resets the timestamps.
    void computeDequeueLatency(quint32 inSafetyOffset, quint32 inBufferFrames, quint32 outSafetyOffset,
                               quint32 outBufferFrames);
    // Logs the average backlog at most once a second (verbose). Logs, so
    // never on the render thread; call it from one thread (its clock is
    // unguarded), e.g. the engine's diagnostics after a render cycle.
    void reportNumFramesInBuffer();

    quint64 size() const;
    bool hasBuffers() const { return size() != 0; }

    quint32 dequeueLatencyInFrames() const;
    void setDequeueLatencyInFrames(quint32 frames);
    qint32 numberOfChannels() const { return m_numberOfChannels; }
    quint64 capacity() const { return m_capacity; }
    const QLXAudioStreamBasicDescription &format() const { return m_format; }
    double averageNumFramesInBuffer() const { return m_averageNumFramesInBuffer.average(); }
    bool averageNumFramesInBufferFull() const { return m_averageNumFramesInBuffer.windowFull(); }
    qint64 firstEnqueueTimestamp() const;
    qint64 lastEnqueueTimestamp() const;
    qint64 firstDequeueTimestamp() const;
    qint64 enqueueToDequeueDelta() const;

private:
    void resetTimestampOffsetsLocked();

    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<QLXRingBuffer> m_ringBuffer;
    quint32 m_dequeueLatencyInFrames = kInitialDequeueLatencyInFrames;
    const qint32 m_numberOfChannels;
    const quint64 m_capacity;
    const QLXAudioStreamBasicDescription m_format;
    MovingAverage m_averageNumFramesInBuffer;
    QDateTime m_lastReportingTime;
    qint64 m_firstEnqueueTimestamp = -1;
    qint64 m_lastEnqueueTimestamp = 0;
    qint64 m_firstDequeueTimestamp = -1;
    qint64 m_enqueueToDequeueDelta = 0;
    MovingAverage m_enqueueMovingAverage;
};
