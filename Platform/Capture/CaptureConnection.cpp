#include "Platform/Capture/CaptureConnection.h"

#include <QtCore/QStringList>

#include <cmath>
#include <limits>

namespace plat {

CaptureAudioChannelLevel measureAudioChannel(const float *interleaved, std::int64_t frames, int channels, int channel)
{
    CaptureAudioChannelLevel level;
    if (!interleaved || frames <= 0 || channel < 0 || channel >= channels)
        return level;
    double sumOfSquares = 0;
    float peak = 0;
    for (std::int64_t i = 0; i < frames; ++i) {
        const float value = interleaved[i * channels + channel];
        sumOfSquares += double(value) * double(value);
        peak = std::max(peak, std::fabs(value));
    }
    const double meanSquare = sumOfSquares / double(frames);
    if (meanSquare > 0)
        level.averagePowerLevel = float(10.0 * std::log10(meanSquare));
    if (peak > 0)
        level.peakHoldLevel = float(20.0 * std::log10(double(peak)));
    return level;
}

CaptureConnection::CaptureConnection(CaptureInputPtr input, std::weak_ptr<CaptureOutput> output,
                                     CaptureMediaType mediaType)
    : m_input(std::move(input))
    , m_output(std::move(output))
    , m_mediaType(mediaType)
{}

bool CaptureConnection::isEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_enabled;
}

void CaptureConnection::setEnabled(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_enabled = enabled;
}

std::vector<CaptureAudioChannelLevel> CaptureConnection::audioChannels() const
{
    std::lock_guard lock(m_mutex);
    return m_levels;
}

void CaptureConnection::measure(const SampleBuffer &sample)
{
    const FormatDescriptionPtr &format = sample.formatDescription();
    if (!format || !format->isAudio() || format->sampleFormat() != FormatDescription::AudioSampleFormat::Float32
        || !format->isInterleaved())
        return;
    const int channels = format->channelCount();
    const auto *samples = reinterpret_cast<const float *>(sample.audioData().constData());
    std::vector<CaptureAudioChannelLevel> measured(static_cast<std::size_t>(channels));
    for (int c = 0; c < channels; ++c)
        measured[std::size_t(c)] = measureAudioChannel(samples, sample.numSamples(), channels, c);

    const HostClock::Ticks now = HostClock::now();
    const HostClock::Ticks hold = HostClock::fromSeconds(kPeakHoldSeconds);
    std::lock_guard lock(m_mutex);
    if (m_levels.size() != measured.size()) {
        m_levels = measured;
        m_peakTimes.assign(measured.size(), now);
        return;
    }
    for (std::size_t c = 0; c < measured.size(); ++c) {
        m_levels[c].averagePowerLevel = measured[c].averagePowerLevel;
        if (measured[c].peakHoldLevel >= m_levels[c].peakHoldLevel || now - m_peakTimes[c] > hold) {
            m_levels[c].peakHoldLevel = measured[c].peakHoldLevel;
            m_peakTimes[c] = now;
        }
    }
}

QString captureLossCauseName(CaptureLossCause cause)
{
    switch (cause) {
    case CaptureLossCause::MicrophoneOverrun: return QStringLiteral("microphone overrun");
    case CaptureLossCause::DeliveryQueueFull: return QStringLiteral("delivery queue full");
    case CaptureLossCause::MovieFileQueueFull: return QStringLiteral("movie file queue full");
    case CaptureLossCause::MicrophoneGap: return QStringLiteral("microphone gap");
    case CaptureLossCause::MicrophoneStepBack: return QStringLiteral("microphone step back");
    }
    return QStringLiteral("unknown");
}

CaptureLossCount CaptureConnection::losses(CaptureLossCause cause) const
{
    const auto index = std::size_t(cause);
    return {m_lostBuffers[index].load(), m_lostFrames[index].load()};
}

bool CaptureConnection::hasLosses() const
{
    for (const auto &count : m_lostBuffers)
        if (count.load() != 0)
            return true;
    return false;
}

QString CaptureConnection::lossSummary() const
{
    QStringList parts;
    for (int i = 0; i < kCaptureLossCauseCount; ++i) {
        const auto cause = CaptureLossCause(i);
        const CaptureLossCount count = losses(cause);
        if (count.buffers == 0)
            continue;
        QString part = QStringLiteral("%1: %2 buffers").arg(captureLossCauseName(cause)).arg(count.buffers);
        if (count.frames != 0)
            part += QStringLiteral(", %1 frames").arg(count.frames);
        parts.push_back(part);
    }
    return parts.join(QStringLiteral("; "));
}

void CaptureConnection::countLoss(CaptureLossCause cause, std::uint64_t buffers, std::uint64_t frames)
{
    const auto index = std::size_t(cause);
    m_lostBuffers[index].fetch_add(buffers);
    m_lostFrames[index].fetch_add(frames);
}

void CaptureConnection::resetLosses()
{
    for (auto &count : m_lostBuffers)
        count.store(0);
    for (auto &count : m_lostFrames)
        count.store(0);
}

} // namespace plat
