#pragma once
// The hand-off of the audio engine's tapped sound to a writer: the render
// thread hands each tapped block over with handOff(), which copies it into a
// preallocated ring (plat::AudioBlockRing) and never locks, allocates or
// waits; a timer on the writer's serial queue drains the ring every
// drainInterval and hands the blocks to the writer in order, on that queue.
// A block that finds the ring full (the writer fell a whole ring behind) is
// dropped and counted, never waited for.
//
//   auto handoff = QLXAudioTapHandoff::create(format, 512, 64, writerQueue,
//       [](const plat::AudioPlaneList &planes, quint32 frames, qint64 time) { … });
//   handoff->start();                 // then, on the render thread:
//   handoff->handOff(planes, frames, sampleTime);
//   handoff->stop();                  // after the tap is removed
//
// Threads: create, start and stop on any thread but the writer's queue
// (stop waits for that queue); handOff on one render thread at a time; the
// writer runs on the writer's queue only. stop() drains what is left and
// ensures no writer call starts afterwards; blocks handed off after stop()
// are kept for the next start().
#include "QLXSharedModernExport.h"

#include "Platform/Audio/Util/AudioBlockRing.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/DispatchTimerSource.h"

#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

class QLXSHAREDMODERN_EXPORT QLXAudioTapHandoff : public std::enable_shared_from_this<QLXAudioTapHandoff>
{
    struct ConstructionKey
    {
        explicit ConstructionKey() = default;
    };

public:
    using Writer = std::function<void(const plat::AudioPlaneList &planes, quint32 frames, qint64 sampleTime)>;
    // A writer that also hears each block's presentation time in seconds
    // (NaN when the render thread did not know it).
    using TimedWriter = std::function<void(const plat::AudioPlaneList &planes, quint32 frames, qint64 sampleTime,
                                           double presentationSeconds)>;
    static constexpr std::chrono::milliseconds kDefaultDrainInterval {10};

    // Null when the ring cannot be made (no frames, no blocks, no memory) or
    // no queue or writer is given.
    static std::shared_ptr<QLXAudioTapHandoff> create(const plat::AudioStreamFormat &format, quint32 framesPerBlock,
                                                      quint32 blockCount,
                                                      std::shared_ptr<plat::DispatchQueue> writerQueue, Writer writer,
                                                      std::chrono::milliseconds drainInterval = kDefaultDrainInterval);
    static std::shared_ptr<QLXAudioTapHandoff> create(const plat::AudioStreamFormat &format, quint32 framesPerBlock,
                                                      quint32 blockCount,
                                                      std::shared_ptr<plat::DispatchQueue> writerQueue,
                                                      TimedWriter writer,
                                                      std::chrono::milliseconds drainInterval = kDefaultDrainInterval);
    QLXAudioTapHandoff(ConstructionKey, std::shared_ptr<plat::DispatchQueue> writerQueue, TimedWriter writer,
                       std::chrono::milliseconds drainInterval);
    ~QLXAudioTapHandoff();
    QLXAudioTapHandoff(const QLXAudioTapHandoff &) = delete;
    QLXAudioTapHandoff &operator=(const QLXAudioTapHandoff &) = delete;

    void start();
    void stop();

    // Render thread: false when the block was dropped or refused.
    bool handOff(const plat::AudioPlaneList &planes, quint32 frames, qint64 sampleTime,
                 double presentationSeconds = std::numeric_limits<double>::quiet_NaN())
    {
        return m_ring.push(planes, frames, sampleTime, presentationSeconds);
    }

    std::uint64_t droppedBlocks() const { return m_ring.droppedBlocks(); }
    const plat::AudioBlockRing &ring() const { return m_ring; }

private:
    void drainOnQueue();

    plat::AudioBlockRing m_ring;
    const std::shared_ptr<plat::DispatchQueue> m_writerQueue;
    const TimedWriter m_writer;
    const std::chrono::milliseconds m_drainInterval;
    std::mutex m_timerMutex; // guards m_timer; a leaf, never held across a wait
    std::shared_ptr<plat::DispatchTimerSource> m_timer;
};
