#pragma once
// The time of a player: an anchor (a host time, the item time then, a rate)
// from which every reader extrapolates. Two writers never overlap on one
// anchor: the player's anchor is written with the player's mutex held, the
// sound's anchor only by the audio callback; readers never lock (a sequence
// counter lets them retry a read that overlapped a write), so the audio
// callback may publish and the display link may read without blocking.
#include "Platform/Foundation/HostClock.h"

#include <atomic>
#include <cstdint>

namespace plat::playback {

struct ClockAnchor
{
    HostClock::Ticks host = 0;
    std::int64_t itemNs = 0;
    double rate = 0;
    std::uint64_t tag = 0; // the sound's generation, for the sound's anchor
    std::int64_t capNs = INT64_MAX; // the item time never passes this (what was rendered)
};

class AnchorCell
{
public:
    void store(const ClockAnchor &anchor)
    {
        const std::uint64_t seq = m_sequence.load(std::memory_order_relaxed);
        m_sequence.store(seq + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        m_host.store(anchor.host, std::memory_order_relaxed);
        m_item.store(anchor.itemNs, std::memory_order_relaxed);
        m_rate.store(anchor.rate, std::memory_order_relaxed);
        m_tag.store(anchor.tag, std::memory_order_relaxed);
        m_cap.store(anchor.capNs, std::memory_order_relaxed);
        m_sequence.store(seq + 2, std::memory_order_release);
    }
    ClockAnchor load() const
    {
        for (;;) {
            const std::uint64_t before = m_sequence.load(std::memory_order_acquire);
            if (before & 1)
                continue;
            ClockAnchor anchor;
            anchor.host = m_host.load(std::memory_order_relaxed);
            anchor.itemNs = m_item.load(std::memory_order_relaxed);
            anchor.rate = m_rate.load(std::memory_order_relaxed);
            anchor.tag = m_tag.load(std::memory_order_relaxed);
            anchor.capNs = m_cap.load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (m_sequence.load(std::memory_order_relaxed) == before)
                return anchor;
        }
    }

private:
    std::atomic<std::uint64_t> m_sequence {0};
    std::atomic<HostClock::Ticks> m_host {0};
    std::atomic<std::int64_t> m_item {0};
    std::atomic<double> m_rate {0};
    std::atomic<std::uint64_t> m_tag {0};
    std::atomic<std::int64_t> m_cap {INT64_MAX};
};

// The item time of an anchor at a host time (nanoseconds), read at the host
// time `readAt`. The cap (the end of the sound rendered so far) holds for
// the time heard by `readAt`: sound stops there only if nothing more is
// rendered by then. A reading ahead of `readAt` (the refresh a display link
// prepares) may pass the cap by the time in between at the rate, since the
// sound rendered meanwhile plays then; capped there, every refresh that
// fell after the end of the sound rendered at its reading stood a few
// milliseconds short and the next one stepped over a frame.
inline std::int64_t extrapolate(const ClockAnchor &anchor, HostClock::Ticks host, HostClock::Ticks readAt)
{
    const double elapsed = static_cast<double>(static_cast<std::int64_t>(host - anchor.host));
    const std::int64_t item = anchor.itemNs + static_cast<std::int64_t>(elapsed * anchor.rate);
    std::int64_t cap = anchor.capNs;
    if (host > readAt && anchor.rate > 0 && cap != INT64_MAX)
        cap += static_cast<std::int64_t>(static_cast<double>(host - readAt) * anchor.rate);
    return item < cap ? item : cap;
}

// The item time of an anchor at a host time, read then.
inline std::int64_t extrapolate(const ClockAnchor &anchor, HostClock::Ticks host)
{
    return extrapolate(anchor, host, host);
}

// The times one sound's clock hands out never go back. Each audio callback
// anchors the clock at the device's estimate of when its buffer will be
// heard; an estimate a little later than the last one foretold steps the
// clock back by the difference (about a millisecond on a busy machine), and
// a playhead set from the clock would then stand ahead of it. A reading of
// the same sound (tag) earlier than the last one handed out gets that one
// again until the clock passes it; a new sound (a seek, a new rate, a
// restart) starts afresh. Not thread-safe: its owner reads it under a lock.
class ForwardOnlyTime
{
public:
    std::int64_t pass(std::uint64_t tag, std::int64_t ns)
    {
        if (tag == m_tag && ns < m_ns)
            return m_ns;
        m_tag = tag;
        m_ns = ns;
        return ns;
    }

private:
    std::uint64_t m_tag = 0;
    std::int64_t m_ns = 0;
};

} // namespace plat::playback
