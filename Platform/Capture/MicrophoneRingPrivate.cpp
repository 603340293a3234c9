#include "Platform/Capture/MicrophoneRingPrivate.h"

#include <algorithm>
#include <cstring>

namespace plat {

void MicrophoneRingPrivate::reset(std::size_t frames, int channels)
{
    std::size_t capacity = 1;
    while (capacity < frames)
        capacity <<= 1;
    m_channels = std::max(1, channels);
    m_ring.assign(capacity * std::size_t(m_channels), 0.0f);
    m_capacityFrames = capacity;
    m_written.store(0);
    m_writeEnd.store(0);
    m_read = 0;
}

std::uint64_t MicrophoneRingPrivate::write(const float *samples, std::uint64_t frames)
{
    const std::uint64_t start = m_written.load(std::memory_order_relaxed);
    // Announced before the slots are written: a reader copying them learns
    // which of its frames may be overwritten.
    m_writeEnd.store(start + frames, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    const auto channels = std::size_t(m_channels);
    for (std::uint64_t i = 0; i < frames; ++i) {
        float *slot = &m_ring[((start + i) & (m_capacityFrames - 1)) * channels];
        for (std::size_t c = 0; c < channels; ++c)
            slot[c] = samples ? samples[i * channels + c] : 0.0f;
    }
    m_written.store(start + frames, std::memory_order_release);
    return start;
}

MicrophoneRingPrivate::Taken MicrophoneRingPrivate::read(std::vector<float> *out)
{
    Taken taken;
    const std::uint64_t written = m_written.load(std::memory_order_acquire);
    if (written - m_read > m_capacityFrames) {
        // Fallen behind by a whole ring: go on from half a ring back.
        const std::uint64_t resume = written - m_capacityFrames / 2;
        taken.lostFrames += resume - m_read;
        m_read = resume;
    }
    const std::uint64_t frames = written - m_read;
    const auto channels = std::size_t(m_channels);
    out->resize(std::size_t(frames) * channels);
    for (std::uint64_t i = 0; i < frames; ++i) {
        const float *slot = &m_ring[((m_read + i) & (m_capacityFrames - 1)) * channels];
        std::memcpy(out->data() + i * channels, slot, sizeof(float) * channels);
    }
    // The writer is at most at the end it announced; frame f is overwritten
    // once that passes f + capacity.
    std::atomic_thread_fence(std::memory_order_acquire);
    const std::uint64_t writerEnd = m_writeEnd.load(std::memory_order_relaxed);
    std::uint64_t overwritten = 0;
    if (writerEnd > m_read + m_capacityFrames)
        overwritten = std::min(frames, writerEnd - m_read - m_capacityFrames);
    if (overwritten != 0)
        out->erase(out->begin(), out->begin() + std::ptrdiff_t(overwritten * channels));
    taken.lostFrames += overwritten;
    taken.firstFrame = m_read + overwritten;
    taken.frames = frames - overwritten;
    m_read = written;
    return taken;
}

} // namespace plat
