#include "Platform/Capture/AudioClockAlignerPrivate.h"

#include "Platform/Foundation/HostClock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

// How fast the smoothed difference follows the stamps: a time constant of
// about half a second of sound.
constexpr double kSmoothingSeconds = 0.5;
// The correction removes the smoothed difference over this many seconds
// (within kMostCorrection).
constexpr double kCorrectionSeconds = 2.0;

} // namespace

AudioClockAlignerPrivate::AudioClockAlignerPrivate(double sampleRate, int channels)
    : m_rate(sampleRate > 0 ? sampleRate : 48000.0)
    , m_channels(std::max(1, channels))
{}

std::uint64_t AudioClockAlignerPrivate::countedTime() const
{
    return m_anchorHost
           + std::uint64_t(std::llround(double(m_framesSinceAnchor) * double(HostClock::kTicksPerSecond) / m_rate));
}

void AudioClockAlignerPrivate::skip(std::uint64_t frames)
{
    if (m_anchored)
        m_framesSinceAnchor += frames;
}

std::uint64_t AudioClockAlignerPrivate::align(const float *interleaved, std::uint64_t frames, std::uint64_t capturedAt,
                                              QByteArray *out)
{
    if (!m_anchored) {
        m_anchored = true;
        m_anchorHost = capturedAt;
        m_framesSinceAnchor = 0;
        m_smoothed = 0;
        m_pending = 0;
    }
    const double difference = double(countedTime()) - double(capturedAt);
    if (difference < -double(kResyncTicks)) {
        // The stamps jumped ahead (a hole): the count follows, leaving a gap.
        m_gapFrames += std::uint64_t(std::llround(-difference * m_rate / double(HostClock::kTicksPerSecond)));
        m_anchorHost = capturedAt;
        m_framesSinceAnchor = 0;
        m_smoothed = 0;
        m_pending = 0;
    } else if (difference > double(kResyncTicks)) {
        // The count ran ahead of the stamps: drop what is too much at once,
        // as far as this block reaches, rather than overlap the sound before.
        const auto excess = std::uint64_t(difference * m_rate / double(HostClock::kTicksPerSecond));
        const std::uint64_t dropped = std::min(excess, frames);
        m_corrected += std::int64_t(dropped);
        m_steppedOutFrames += dropped;
        interleaved += dropped * std::uint64_t(m_channels);
        frames -= dropped;
        m_smoothed = 0;
        m_pending = 0;
    } else {
        const double blockSeconds = double(frames) / m_rate;
        const double weight = std::min(1.0, blockSeconds / kSmoothingSeconds);
        m_smoothed += (difference - m_smoothed) * weight;
        if (m_smoothed < -double(kStepTicks)) {
            // The stamps settled later (a stream's latency figure shrinks
            // while it starts): the count steps forward, leaving a gap.
            m_gapFrames += std::uint64_t(std::llround(-m_smoothed * m_rate / double(HostClock::kTicksPerSecond)));
            m_anchorHost += std::uint64_t(-m_smoothed);
            m_smoothed = 0;
            m_pending = 0;
        } else if (m_smoothed > double(kStepTicks)) {
            // They settled earlier: the frames too many go at once.
            const auto excess = std::uint64_t(m_smoothed * m_rate / double(HostClock::kTicksPerSecond));
            const std::uint64_t dropped = std::min(excess, frames);
            m_corrected += std::int64_t(dropped);
            m_steppedOutFrames += dropped;
            interleaved += dropped * std::uint64_t(m_channels);
            frames -= dropped;
            m_smoothed -= double(dropped) * double(HostClock::kTicksPerSecond) / m_rate;
            m_pending = 0;
        }
    }

    // Frames to drop (positive) or repeat (negative) in this block.
    const double differenceFrames = m_smoothed * m_rate / double(HostClock::kTicksPerSecond);
    const double most = kMostCorrection * double(frames);
    const double wanted = differenceFrames * std::min(1.0, double(frames) / m_rate / kCorrectionSeconds);
    m_pending += std::clamp(wanted, -most, most);
    auto adjust = std::int64_t(m_pending); // toward zero
    adjust = std::clamp<std::int64_t>(adjust, -std::int64_t(frames), std::int64_t(frames) - 1);
    if (frames == 0)
        adjust = 0;
    m_pending -= double(adjust);

    const std::uint64_t firstTime = countedTime();
    const std::uint64_t produced = std::uint64_t(std::int64_t(frames) - adjust);
    const std::size_t frameBytes = sizeof(float) * std::size_t(m_channels);
    out->resize(qsizetype(produced * frameBytes));
    auto *target = reinterpret_cast<float *>(out->data());
    if (adjust == 0) {
        if (frames != 0)
            std::memcpy(target, interleaved, frames * frameBytes);
    } else {
        // The frames at evenly spread places are left out or said twice.
        const std::uint64_t changes = std::uint64_t(std::llabs(adjust));
        std::uint64_t nextChange = 1;
        std::uint64_t nextPlace = frames * nextChange / (changes + 1);
        std::uint64_t written = 0;
        for (std::uint64_t i = 0; i < frames; ++i) {
            const float *frame = interleaved + i * std::uint64_t(m_channels);
            const bool atChange = nextChange <= changes && i == nextPlace;
            if (atChange) {
                ++nextChange;
                nextPlace = frames * nextChange / (changes + 1);
                if (adjust > 0)
                    continue; // dropped
                std::memcpy(target + written * std::uint64_t(m_channels), frame, frameBytes);
                ++written; // repeated
            }
            std::memcpy(target + written * std::uint64_t(m_channels), frame, frameBytes);
            ++written;
        }
    }
    m_corrected += adjust;
    m_framesSinceAnchor += produced;
    return firstTime;
}

} // namespace plat
