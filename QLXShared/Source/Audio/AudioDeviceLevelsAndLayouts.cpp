// Level metering, the memento of per-channel settings and channel layouts of
// an audio device.
#include "QLXShared/Source/Audio/AudioDevice.h"

#include "Platform/Foundation/HostClock.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareDevice.h"
#include "QLXShared/Source/CoreAudio/CAException.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

using plat::audio::ChannelLayout;

namespace {

constexpr float kDecayPerSecond = 50.0f;
constexpr float kLevelScale = 180.0f;
constexpr float kPeakScale = 150.0f;
constexpr float kMaximumLevel = 100.0f;

std::mutex &defaultLayoutLock()
{
    static std::mutex lock;
    return lock;
}

[[noreturn]] void raiseNoLayout()
{
    plat::Exception::raise(QStringLiteral("NoLayout"),
                           "Cannot return a new audio channel layout, no pointer specified");
}

ChannelLayout *allocateOrThrow(std::size_t count)
{
    ChannelLayout *layout = plat::audio::allocateChannelLayout(count);
    if (!layout)
        throw std::bad_alloc();
    return layout;
}

struct Metering
{
    float rms = 0;
    float peak = 0;
};

Metering meterPlane(const plat::AudioPlane &plane, quint32 frames)
{
    Metering result;
    const auto *samples = static_cast<const float *>(plane.data);
    const quint32 available = std::min<quint32>(frames, plane.byteSize / sizeof(float));
    if (available == 0)
        return result;
    double sumOfSquares = 0;
    for (quint32 i = 0; i < available; ++i) {
        sumOfSquares += double(samples[i]) * double(samples[i]);
        result.peak = std::max(result.peak, std::fabs(samples[i]));
    }
    result.rms = float(std::sqrt(sumOfSquares / available));
    return result;
}

} // namespace

// --- Levels -----------------------------------------------------------------------------------

void AudioDevice::scheduleComputationOfPowerLevels()
{
    // Reading a channel's volume reads the hardware: done here, where that
    // may wait, so that the meter only reads the kept value.
    for (const auto &channel : recordChannels())
        channel->volume();
    m_recomputeAtNextProcCall.store(true);
}

void AudioDevice::computeAveragePowerLevels(quint32, const plat::AudioPlaneList *buffers)
{
    if (!buffers || !m_recomputeAtNextProcCall.load())
        return;
    const std::shared_ptr<const ChannelList> channels = m_meteredChannels.load();
    if (!channels)
        return;
    quint32 channelCount = 0;
    for (const plat::AudioPlane &plane : *buffers)
        channelCount += plane.channelCount;
    const qint64 now = qint64(plat::HostClock::now());
    qint64 last = m_lastComputationTime.load();
    if (last == 0)
        last = now;
    const float elapsedSeconds = float(plat::HostClock::toSeconds(plat::HostClock::Ticks(now - last)));
    const float decay = kDecayPerSecond * elapsedSeconds;
    const quint32 frames = buffers->count() > 0 ? (*buffers)[0].byteSize / quint32(sizeof(float)) : 0;
    for (const auto &channel : *channels) {
        const quint32 index = quint32(channel->index());
        Metering metering;
        if (index < channelCount && channel->enabled() && index < buffers->count() && (*buffers)[index].data) {
            metering = meterPlane((*buffers)[index], frames);
            const float channelVolume = channel->proxyVolume();
            metering.rms *= channelVolume;
            metering.peak *= channelVolume;
        }
        float level = std::min(kLevelScale * metering.rms, kMaximumLevel);
        if (channel->level() > level)
            level = std::max(channel->level() - decay, level);
        float peak = std::min(kPeakScale * metering.peak, kMaximumLevel);
        if (peak > channel->peak()) {
            channel->resetPeakTime();
        } else if (channel->peakCanDropoff()) {
            peak = std::max(channel->peak() - decay, peak);
        } else {
            peak = channel->peak();
        }
        channel->setLevelNoNotfy(level);
        channel->setPeakNoNotfy(peak);
    }
    m_lastComputationTime.store(now);
    m_recomputeAtNextProcCall.store(false);
}

void AudioDevice::fireChannelNotifications()
{
    for (const auto &channel : recordChannels())
        channel->fireChannelNotification();
}

void AudioDevice::setChannelLevelsToZero()
{
    for (const auto &channel : recordChannels())
        channel->setLevel(0);
}

double AudioDevice::averageRecordVolume()
{
    const auto channels = recordChannels();
    if (channels.empty())
        return 0;
    double sum = 0;
    for (const auto &channel : channels)
        sum += channel->level();
    return sum / double(channels.size());
}

// --- Memento ------------------------------------------------------------------------------------

QVariantMap AudioDevice::momentoDictionary()
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    QVariantMap memento;
    for (const auto &channel : m_recordChannels)
        memento.insert(plat::format("rec-%ld", channel->index()), channel->momentoDictionary());
    for (const auto &channel : m_playbackChannels)
        memento.insert(plat::format("play-%ld", channel->index()), channel->momentoDictionary());
    return memento;
}

void AudioDevice::setMomentoDictionary(const QVariantMap &memento)
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    for (const auto &channel : m_recordChannels) {
        const QString key = plat::format("rec-%ld", channel->index());
        if (memento.contains(key))
            channel->setMomentoDictionary(memento.value(key).toMap());
    }
    for (const auto &channel : m_playbackChannels) {
        const QString key = plat::format("play-%ld", channel->index());
        if (memento.contains(key))
            channel->setMomentoDictionary(memento.value(key).toMap());
    }
}

// --- Channel layouts --------------------------------------------------------------------------------

quint64 AudioDevice::createDefaultChannelLayout(ChannelLayout **outLayout, qint32 numberOfChannels)
{
    std::lock_guard<std::mutex> lock(defaultLayoutLock());
    if (!outLayout)
        raiseNoLayout();
    const std::size_t count = std::size_t(std::max(numberOfChannels, 0));
    ChannelLayout *layout = allocateOrThrow(count);
    for (std::size_t i = 0; i < count; ++i)
        layout->channelDescriptions[i].channelLabel = plat::audio::discreteChannelLabel(quint32(i));
    *outLayout = layout;
    return plat::audio::channelLayoutByteSize(count);
}

quint64 AudioDevice::layoutFromChannels(ChannelLayout **outLayout, bool recordingSide,
                                        const std::function<quint32(const AudioChannel &, quint32)> &labelOf)
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    const auto channels = recordingSide ? recordChannels() : playbackChannels();
    ChannelLayout *layout = allocateOrThrow(channels.size());
    for (std::size_t i = 0; i < channels.size(); ++i)
        layout->channelDescriptions[i].channelLabel = labelOf(*channels[i], quint32(i));
    *outLayout = layout;
    return plat::audio::channelLayoutByteSize(channels.size());
}

quint64 AudioDevice::createDefaultChannelLayout(ChannelLayout **outLayout, bool useExistingChannelLabels,
                                                bool recordingSide)
{
    if (!outLayout)
        raiseNoLayout();
    return layoutFromChannels(outLayout, recordingSide,
                              [useExistingChannelLabels](const AudioChannel &channel, quint32 i) {
                                  if (!useExistingChannelLabels)
                                      return plat::audio::discreteChannelLabel(i);
                                  const std::shared_ptr<ChannelLabel> label = channel.selectedLabel();
                                  return label ? label->label() : quint32(plat::audio::kChannelLabelUnused);
                              });
}

quint64 AudioDevice::currentRecordingChannelLayout(ChannelLayout **outLayout, bool recordingSide)
{
    return createDefaultChannelLayout(outLayout, true, recordingSide);
}

quint64 AudioDevice::monoChannelLayout(ChannelLayout **outLayout, bool recordingSide)
{
    if (!outLayout)
        return 0;
    return layoutFromChannels(outLayout, recordingSide,
                              [](const AudioChannel &, quint32) { return quint32(plat::audio::kChannelLabelMono); });
}

quint64 AudioDevice::discreteChannelLayout(ChannelLayout **outLayout, bool recordingSide)
{
    if (!outLayout)
        return 0;
    return createDefaultChannelLayout(outLayout, false, recordingSide);
}

quint64 AudioDevice::preferredChannelLayout(ChannelLayout **outLayout, bool recordingSide)
{
    if (!outLayout)
        raiseNoLayout();
    CAAudioHardwareDevice *hardware = m_coreAudioDevice ? m_coreAudioDevice.get() : coreAudioDevice();
    if (!hardware)
        return createDefaultChannelLayout(outLayout, false, recordingSide);
    // The layout of the side asked for, checked against that side's channels.
    const quint8 section = recordingSide ? 1 : 0;
    quint32 size = 0;
    try {
        size = hardware->GetPropertyDataSize(0, section, plat::audio::selector::kPreferredChannelLayout);
    } catch (const CAException &e) {
        if (e.GetError() == plat::audio::kHardwareUnknownPropertyError)
            return createDefaultChannelLayout(outLayout, false, recordingSide);
        plat::Exception::raise(QStringLiteral("Device"), "Unable to get the preferred device channel layout size, %ld",
                               e.GetError());
    }
    auto *layout = static_cast<ChannelLayout *>(std::calloc(1, std::max<std::size_t>(size, sizeof(ChannelLayout))));
    if (!layout)
        plat::Exception::raise(QStringLiteral("Device"), "Unable to get the allocate memory for device channel layout");
    try {
        hardware->GetPropertyData(0, section, plat::audio::selector::kPreferredChannelLayout, size, layout);
    } catch (const CAException &e) {
        std::free(layout);
        plat::Exception::raise(QStringLiteral("Device"), "Unable to get the preferred device channel layout, %ld",
                               e.GetError());
    }
    if (layout->channelLayoutTag == plat::audio::kChannelLayoutTagUseChannelDescriptions) {
        const quint32 sideChannels = recordingSide ? recordingChannelCount() : playbackChannelCount();
        const bool countDiffers = layout->numberChannelDescriptions != sideChannels;
        bool allUnknown = layout->numberChannelDescriptions > 0;
        for (quint32 i = 0; i < layout->numberChannelDescriptions; ++i)
            allUnknown = allUnknown && layout->channelDescriptions[i].channelLabel == plat::audio::kChannelLabelUnknown;
        if (countDiffers || allUnknown) {
            if (!countDiffers)
                QLXSharedLog(
                    kQLXLogFlagInfo, kQLXLogAsync,
                    "Device %@ has a preferred channel map, but all channels are mapped to 'unknown' - using a "
                    "default map",
                    deviceName());
            std::free(layout);
            return createDefaultChannelLayout(outLayout, false, recordingSide);
        }
    }
    *outLayout = layout;
    return size;
}
