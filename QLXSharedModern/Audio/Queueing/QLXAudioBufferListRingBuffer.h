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
// fetch reset to empty; a reader that catches up with the writer, overtakes
// it or falls a whole ring behind primes again. Falling behind loses the
// captured sound between where the reader was and where it primes again:
// that is counted (lostBehindFrames, lostBehindSkips), gaps in it left out,
// as are the oldest frames of a block longer than the ring
// (leftOutFrames).
//
// A store that starts after the previous one ended leaves a gap: time in
// which nothing was captured (a source's lost sound, or its clock stepping
// to follow its stamps). The ring reads it as silence, but the reader skips
// it once it reaches it (a fetch that reaches into a gap reads the gap's
// first frames as silence), so gaps neither add to the backlog nor delay
// the sound after them; read at its own pace, a few gaps longer than the
// ring made the reader fall behind, prime again and lose real sound that
// the ring still held. The writer notes each gap in a small single-writer,
// single-reader ring of gap records (a gap that finds it full is read as
// silence).
//
// Threads: one render thread fetches without taking any lock; capture
// threads and configuration store and reset under the writers' mutex, which
// the render thread never takes. The ring itself is a single-writer,
// single-reader time-addressed ring (plat::AudioRingBuffer); what the two
// sides share besides it are atomics: where the newest store ends, where the
// newest fetch ends, the first store's time, the latency and a reset
// generation. A reset requested by a writer (time going backwards, a new
// latency) bumps the generation; the render side drops its own priming
// state (first fetch time, offset) at its next fetch. The backlog average is
// written by the render side alone and read through atomics. The fetch path
// allocates nothing, logs nothing and never waits. Lock order: the engine's
// lock, then the writers' mutex, then the enqueue average's own lock.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Audio/Format/QLXAudioStreamBasicDescription.h"

#include "QLXShared/Source/Audio/QLXRingBuffer.h"

#include "Platform/Audio/Util/AudioRingBuffer.h"
#include "QLXShared/Source/Utils/MovingAverage.h"

#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Media/SampleBuffer.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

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
    // priming. The list comes back holding `framesWanted` frames (no more
    // than each plane held before): the delivered ones, then silence.
    // Allocates nothing and does not log: callable on the render thread
    // with a list sized beforehand.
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
    double averageNumFramesInBuffer() const { return m_backlogAverage.load(std::memory_order_relaxed); }
    bool averageNumFramesInBufferFull() const { return m_backlogAverageFull.load(std::memory_order_relaxed); }
    qint64 firstEnqueueTimestamp() const;
    qint64 lastEnqueueTimestamp() const;
    qint64 firstDequeueTimestamp() const;
    qint64 enqueueToDequeueDelta() const;
    // Frames of gaps the reader skipped so far (render side; readable from
    // any thread).
    quint64 skippedGapFrames() const { return m_skippedGapFrames.load(std::memory_order_relaxed); }
    // Captured frames the reader never handed out because it fell a whole
    // ring behind and primed again from the newest sound, and how many
    // times (render side; readable from any thread). Counted when the reader
    // primes again, so a skip still priming is not in yet.
    quint64 lostBehindFrames() const { return m_lostBehindFrames.load(std::memory_order_relaxed); }
    quint64 lostBehindSkips() const { return m_lostBehindSkips.load(std::memory_order_relaxed); }
    // The oldest frames of blocks longer than the ring, left out at the
    // store (any thread).
    quint64 leftOutFrames() const { return m_leftOutFrames.load(std::memory_order_relaxed); }
    quint64 leftOutBlocks() const { return m_leftOutBlocks.load(std::memory_order_relaxed); }
    // Where the stored sound that the newest fetch delivered ends (sample
    // time of the stores, i.e. the presentation time of the sound in frames),
    // or -1 when that fetch delivered none (empty, priming, priming again).
    // Written by the render side alone; readable from the render thread.
    qint64 lastDeliveredEnd() const { return m_lastDeliveredEnd.load(std::memory_order_relaxed); }

private:
    void resetTimestampOffsetsLocked();
    // Render side: drops the priming state when a writer asked for a reset.
    void followResetsForRender();
    void addBacklogSample(double frames);
    // Writer, under m_writerMutex: notes a gap (dropped when the records
    // are full).
    void noteGapLocked(qint64 start, qint64 frames);
    // Render side: moves the reader past every gap it reached; answers the
    // fetch start after the skips.
    qint64 skipReachedGaps(qint64 fetchStart);
    // Render side: frames of the gaps noted and not reached yet (they are
    // not backlog: the reader skips them).
    quint64 pendingGapFrames() const;

    static constexpr quint64 kGapRecords = 64;

    // Writers (capture threads, configuration).
    mutable std::mutex m_writerMutex;
    MovingAverage m_enqueueMovingAverage; // m_writerMutex
    QDateTime m_lastReportingTime;

    std::unique_ptr<plat::AudioRingBuffer> m_ringBuffer;
    const qint32 m_numberOfChannels;
    const quint64 m_capacity;
    const QLXAudioStreamBasicDescription m_format;

    // Shared between the writers and the render side.
    std::atomic<quint32> m_dequeueLatencyInFrames {kInitialDequeueLatencyInFrames};
    std::atomic<qint64> m_firstEnqueueTimestamp {-1};
    std::atomic<qint64> m_lastEnqueueTimestamp {0};
    std::atomic<qint64> m_storeEnd {-1}; // end of the newest store since the count started; -1: not counting
    std::atomic<qint64> m_fetchEnd {-1}; // where the next fetch starts for the count; -1: not counting
    std::atomic<quint64> m_resetGeneration {0};
    // Gap records: slots written by the writer (under m_writerMutex), read
    // by the render side; each count only grows.
    std::array<std::atomic<qint64>, kGapRecords> m_gapStarts {};
    std::array<std::atomic<qint64>, kGapRecords> m_gapFrames {};
    std::atomic<quint64> m_gapsWritten {0};
    std::atomic<quint64> m_gapsRead {0};
    std::atomic<quint64> m_skippedGapFrames {0};
    std::atomic<quint64> m_leftOutFrames {0};
    std::atomic<quint64> m_leftOutBlocks {0};

    // Render side (read by the accessors).
    std::atomic<quint64> m_seenResetGeneration {0};
    std::atomic<qint64> m_firstDequeueTimestamp {-1};
    std::atomic<qint64> m_enqueueToDequeueDelta {0};
    std::atomic<qint64> m_lastDeliveredEnd {-1};
    std::atomic<quint64> m_lostBehindFrames {0};
    std::atomic<quint64> m_lostBehindSkips {0};
    qint64 m_behindFrom = -1; // where a reader that fell behind stopped; -1: none pending
    qint64 m_gapFramesPassed = 0; // gap frames the reader went past in all
    qint64 m_gapFramesPassedAtBehind = 0;
    std::array<double, kBacklogAverageWindow> m_backlogSamples {};
    int m_backlogSampleCount = 0;
    int m_backlogSampleNext = 0;
    double m_backlogSampleSum = 0;
    std::vector<quint32> m_fetchPlaneBytes; // each plane's size to hand back, one per channel
    std::atomic<double> m_backlogAverage {0};
    std::atomic<bool> m_backlogAverageFull {false};
};
