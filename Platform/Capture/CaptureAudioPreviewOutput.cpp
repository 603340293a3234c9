#include "Platform/Capture/CaptureAudioPreviewOutput.h"

#include "Platform/Capture/MicrophoneHardwarePrivate.h"

#include <algorithm>
#include <cstring>

namespace plat {

namespace {
constexpr int kPreviewMaxChannels = 8;
}

CaptureAudioPreviewOutput::CaptureAudioPreviewOutput()
    : m_ring(kRingFrames * kPreviewMaxChannels, 0.0f)
{}

CaptureAudioPreviewOutput::~CaptureAudioPreviewOutput()
{
    std::lock_guard lock(m_configMutex);
    stopPlaybackLocked();
}

QString CaptureAudioPreviewOutput::outputDeviceUniqueID() const
{
    std::lock_guard lock(m_configMutex);
    return m_deviceUID;
}

void CaptureAudioPreviewOutput::setOutputDeviceUniqueID(const QString &uniqueID)
{
    std::lock_guard lock(m_configMutex);
    m_deviceUID = uniqueID;
    if (m_procID != 0) {
        stopPlaybackLocked();
        startPlaybackLocked();
    }
}

bool CaptureAudioPreviewOutput::isPlaying() const
{
    std::lock_guard lock(m_configMutex);
    return m_procID != 0;
}

void CaptureAudioPreviewOutput::sessionDidStartRunning()
{
    std::lock_guard lock(m_configMutex);
    m_wanted = true;
    if (m_procID == 0)
        startPlaybackLocked();
}

void CaptureAudioPreviewOutput::sessionDidStopRunning()
{
    std::lock_guard lock(m_configMutex);
    m_wanted = false;
    stopPlaybackLocked();
}

void CaptureAudioPreviewOutput::startPlaybackLocked()
{
    m_deviceID = microphonehw::outputDeviceForUID(m_deviceUID);
    const int channels = m_deviceID ? microphonehw::outputChannels(m_deviceID) : 0;
    if (channels <= 0 || channels > kPreviewMaxChannels)
        return;
    std::fill(m_ring.begin(), m_ring.end(), 0.0f);
    {
        std::lock_guard producers(m_producerMutex);
        m_writeFrames.clear();
    }
    m_readFrame.store(0);
    m_largestCallback.store(0);
    m_channels.store(channels);
    qint32 status = 0;
    m_procID = microphonehw::startPlayback(m_deviceID, &CaptureAudioPreviewOutput::fillFromRing, this, &status);
    if (m_procID == 0)
        m_channels.store(0);
}

void CaptureAudioPreviewOutput::stopPlaybackLocked()
{
    if (m_procID != 0) {
        microphonehw::stopPlayback(m_deviceID, m_procID);
        m_procID = 0;
    }
    m_channels.store(0);
}

void CaptureAudioPreviewOutput::fillFromRing(void *client, float *samples, quint32 channels, quint32 frames)
{
    auto *self = static_cast<CaptureAudioPreviewOutput *>(client);
    const int ringChannels = self->m_channels.load(std::memory_order_acquire);
    if (ringChannels <= 0 || quint32(ringChannels) != channels)
        return;
    const float volume = self->m_volume.load(std::memory_order_relaxed);
    const std::uint64_t read = self->m_readFrame.load(std::memory_order_relaxed);
    const quint32 count = std::min<quint32>(frames, quint32(kRingFrames / 4));
    if (count > self->m_largestCallback.load(std::memory_order_relaxed))
        self->m_largestCallback.store(count, std::memory_order_relaxed);
    for (quint32 i = 0; i < count; ++i) {
        float *slot = &self->m_ring[((read + i) % kRingFrames) * kPreviewMaxChannels];
        for (quint32 c = 0; c < channels; ++c) {
            samples[i * channels + c] = slot[c] * volume;
            slot[c] = 0.0f; // mixed into again once the ring comes round
        }
    }
    self->m_readFrame.store(read + count, std::memory_order_release);
}

void CaptureAudioPreviewOutput::deliver(const SampleBufferPtr &sample, const CaptureConnectionPtr &connection)
{
    if (!connection->isEnabled())
        return;
    connection->measure(*sample);
    const FormatDescriptionPtr &format = sample->formatDescription();
    const int channels = m_channels.load(std::memory_order_acquire);
    if (channels <= 0 || !format || !format->isAudio()
        || format->sampleFormat() != FormatDescription::AudioSampleFormat::Float32 || !format->isInterleaved())
        return;
    const int sourceChannels = format->channelCount();
    const auto *source = reinterpret_cast<const float *>(sample->audioData().constData());
    const std::int64_t frames = sample->numSamples();
    std::lock_guard producers(m_producerMutex);
    const std::uint64_t read = m_readFrame.load(std::memory_order_acquire);
    std::uint64_t &write = m_writeFrames[connection.get()];
    // Keep ahead of the audio thread's window (twice its largest read); a
    // source that runs too far ahead (a faster clock) loses this buffer
    // rather than being mixed over its own earlier frames.
    const std::uint64_t lead = std::max<std::uint64_t>(kLeadFrames,
                                                       2 * m_largestCallback.load(std::memory_order_relaxed));
    if (write < read + lead)
        write = read + lead;
    if (write > read + kRingFrames / 2)
        return;
    const std::int64_t room = std::int64_t(read + kRingFrames / 2) - std::int64_t(write);
    const std::int64_t count = std::min(frames, std::max<std::int64_t>(0, room));
    for (std::int64_t i = 0; i < count; ++i) {
        float *slot = &m_ring[((write + std::uint64_t(i)) % kRingFrames) * kPreviewMaxChannels];
        for (int c = 0; c < channels; ++c) {
            const int from = sourceChannels == 1 ? 0 : std::min(c, sourceChannels - 1);
            slot[c] += source[i * sourceChannels + from];
        }
    }
    write += std::uint64_t(count);
}

} // namespace plat
