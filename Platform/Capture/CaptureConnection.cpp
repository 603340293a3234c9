#include "Platform/Capture/CaptureConnection.h"

#include <QtCore/QStringList>

#include <cmath>
#include <limits>

namespace plat {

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
    const std::int64_t frames = sample.numSamples();
    if (channels <= 0 || frames <= 0)
        return;
    const auto *samples = reinterpret_cast<const float *>(sample.audioData().constData());
    std::vector<double> sums(static_cast<std::size_t>(channels), 0.0);
    std::vector<float> peaks(static_cast<std::size_t>(channels), 0.0f);
    for (std::int64_t i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            const float value = samples[i * channels + c];
            sums[std::size_t(c)] += double(value) * double(value);
            peaks[std::size_t(c)] = std::max(peaks[std::size_t(c)], std::fabs(value));
        }
    }
    const auto windowFrames = std::int64_t(std::ceil(kLevelWindowSeconds * std::max(format->sampleRate(), 1.0)));

    const HostClock::Ticks now = HostClock::now();
    const HostClock::Ticks hold = HostClock::fromSeconds(kPeakHoldSeconds);
    std::lock_guard lock(m_mutex);
    if (m_windowSumOfSquares.size() != sums.size()) {
        // A new channel layout starts afresh.
        m_windowSumOfSquares.assign(sums.size(), 0.0);
        m_windowPeaks.assign(peaks.size(), 0.0f);
        m_windowFrames = 0;
    }
    for (std::size_t c = 0; c < sums.size(); ++c) {
        m_windowSumOfSquares[c] += sums[c];
        m_windowPeaks[c] = std::max(m_windowPeaks[c], peaks[c]);
    }
    m_windowFrames += frames;
    if (m_windowFrames < windowFrames)
        return;

    std::vector<CaptureAudioChannelLevel> measured(sums.size());
    for (std::size_t c = 0; c < sums.size(); ++c) {
        const double meanSquare = m_windowSumOfSquares[c] / double(m_windowFrames);
        if (meanSquare > 0)
            measured[c].averagePowerLevel = float(10.0 * std::log10(meanSquare));
        if (m_windowPeaks[c] > 0)
            measured[c].peakHoldLevel = float(20.0 * std::log10(double(m_windowPeaks[c])));
    }
    std::fill(m_windowSumOfSquares.begin(), m_windowSumOfSquares.end(), 0.0);
    std::fill(m_windowPeaks.begin(), m_windowPeaks.end(), 0.0f);
    m_windowFrames = 0;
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
