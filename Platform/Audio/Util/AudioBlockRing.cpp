#include "Platform/Audio/Util/AudioBlockRing.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace plat {

bool AudioBlockRing::allocate(const AudioStreamFormat &format, quint32 framesPerBlock, quint32 blockCount)
{
    release();
    if (framesPerBlock == 0 || blockCount == 0)
        return false;
    try {
        std::vector<std::unique_ptr<Slot>> made;
        made.reserve(blockCount);
        for (quint32 i = 0; i < blockCount; ++i) {
            auto slot = std::make_unique<Slot>();
            if (!slot->storage.allocate(format, framesPerBlock))
                return false;
            slot->storage.prepare(framesPerBlock);
            made.push_back(std::move(slot));
        }
        m_slots = std::move(made);
    } catch (const std::bad_alloc &) {
        return false;
    }
    m_format = format;
    m_framesPerBlock = framesPerBlock;
    return true;
}

void AudioBlockRing::release()
{
    m_slots.clear();
    m_format = AudioStreamFormat();
    m_framesPerBlock = 0;
    m_head.store(0);
    m_tail.store(0);
    m_dropped.store(0);
}

bool AudioBlockRing::push(const AudioPlaneList &source, quint32 frames, qint64 sampleTime, double presentationSeconds)
{
    if (m_slots.empty() || frames > m_framesPerBlock)
        return false;
    const std::uint64_t head = m_head.load(std::memory_order_relaxed);
    const std::uint64_t tail = m_tail.load(std::memory_order_acquire);
    if (head - tail >= m_slots.size()) {
        m_dropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    Slot &slot = *m_slots[std::size_t(head % m_slots.size())];
    AudioPlaneList &planes = slot.storage.prepare(frames);
    for (quint32 p = 0; p < planes.count(); ++p) {
        AudioPlane &to = planes[p];
        const AudioPlane *from = p < source.count() ? &source[p] : nullptr;
        const quint32 copied = from && from->data ? std::min(to.byteSize, from->byteSize) : 0;
        if (copied)
            std::memcpy(to.data, from->data, copied);
        if (copied < to.byteSize)
            std::memset(static_cast<std::byte *>(to.data) + copied, 0, to.byteSize - copied);
    }
    slot.frames = frames;
    slot.sampleTime = sampleTime;
    slot.presentationSeconds = presentationSeconds;
    m_head.store(head + 1, std::memory_order_release);
    return true;
}

quint32 AudioBlockRing::pendingBlocks() const
{
    const std::uint64_t tail = m_tail.load(std::memory_order_acquire);
    const std::uint64_t head = m_head.load(std::memory_order_acquire);
    return quint32(head - tail);
}

} // namespace plat
