#pragma once
// A preallocated ring of audio blocks handed from one producer thread (a
// render thread: the engine's tap) to one consumer thread (a writer's
// queue), in order. Each slot holds up to framesPerBlock frames of one
// stream format with the sample time of their first frame and, where the
// producer knows it, the presentation time of that frame in seconds on the
// clock of the sound's source (NaN otherwise).
//
// push() copies a block into the next free slot; a block that finds the
// ring full is dropped and counted (the producer never waits), a block
// longer than a slot is refused. drain() hands every block pushed so far to
// the consumer's function, oldest first, and frees its slot afterwards.
// After allocate() neither side allocates, locks or waits: the slots pass
// between them through two counters (release on publish, acquire on read).
//
// Threads: allocate() and release() with both sides stopped; push() on one
// producer thread at a time; drain() on one consumer thread at a time;
// droppedBlocks() and pendingBlocks() from any thread.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Audio/Util/AudioPlaneStorage.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"

#include <QtCore/QtGlobal>

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace plat {

class PLAT_AUDIO_EXPORT AudioBlockRing
{
public:
    AudioBlockRing() = default;
    AudioBlockRing(const AudioBlockRing &) = delete;
    AudioBlockRing &operator=(const AudioBlockRing &) = delete;

    // blockCount slots of framesPerBlock frames of `format`. False (and
    // nothing held) when either count is 0 or the storage cannot be made.
    bool allocate(const AudioStreamFormat &format, quint32 framesPerBlock, quint32 blockCount);
    void release();

    const AudioStreamFormat &format() const { return m_format; }
    quint32 framesPerBlock() const { return m_framesPerBlock; }
    quint32 blockCount() const { return quint32(m_slots.size()); }

    // Producer: copies `frames` frames of `source` (missing or short planes
    // give silence) stamped `sampleTime` and `presentationSeconds`. False
    // when the block was dropped (ring full) or refused (longer than a slot,
    // or nothing allocated).
    bool push(const AudioPlaneList &source, quint32 frames, qint64 sampleTime,
              double presentationSeconds = std::numeric_limits<double>::quiet_NaN());

    // Consumer: calls consume(const AudioPlaneList &planes, quint32 frames,
    // qint64 sampleTime), or with double presentationSeconds after them when
    // it takes four arguments, for every block pushed and not yet drained,
    // oldest first; the planes are valid during the call only. Answers how
    // many.
    template <typename Consume> quint32 drain(Consume &&consume)
    {
        const std::uint64_t tail = m_tail.load(std::memory_order_relaxed);
        const std::uint64_t head = m_head.load(std::memory_order_acquire);
        for (std::uint64_t i = tail; i < head; ++i) {
            Slot &slot = *m_slots[std::size_t(i % m_slots.size())];
            const auto &planes = static_cast<const AudioPlaneList &>(slot.storage.list());
            if constexpr (std::is_invocable_v<Consume &, const AudioPlaneList &, quint32, qint64, double>)
                consume(planes, slot.frames, slot.sampleTime, slot.presentationSeconds);
            else
                consume(planes, slot.frames, slot.sampleTime);
            m_tail.store(i + 1, std::memory_order_release);
        }
        return quint32(head - tail);
    }

    // Blocks dropped because the ring was full, since allocate().
    std::uint64_t droppedBlocks() const { return m_dropped.load(std::memory_order_relaxed); }
    // Blocks pushed and not yet drained (a snapshot).
    quint32 pendingBlocks() const;

private:
    struct Slot
    {
        AudioPlaneStorage storage;
        quint32 frames = 0;
        qint64 sampleTime = 0;
        double presentationSeconds = std::numeric_limits<double>::quiet_NaN();
    };

    AudioStreamFormat m_format;
    quint32 m_framesPerBlock = 0;
    std::vector<std::unique_ptr<Slot>> m_slots;
    // Blocks ever pushed (head) and ever drained (tail); head - tail slots are full.
    alignas(64) std::atomic<std::uint64_t> m_head {0};
    alignas(64) std::atomic<std::uint64_t> m_tail {0};
    std::atomic<std::uint64_t> m_dropped {0};
};

} // namespace plat
