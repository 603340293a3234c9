// The hardware state of an audio device: channel lists, volume and mute,
// data sources, formats, counts, rate, buffer sizes and time.
#include "QLXShared/Source/Audio/AudioDevice.h"

#include "QLXShared/Source/CoreAudio/CAAudioHardwareDevice.h"
#include "QLXShared/Source/CoreAudio/CAException.h"
#include "QLXShared/Source/Foundation/ErrorQLXAdditions.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <algorithm>

namespace {

constexpr quint32 kDefaultBufferFrames = 512;

} // namespace

// --- Channels ------------------------------------------------------------------------------

std::vector<std::shared_ptr<AudioChannel>> AudioDevice::channelList(bool recordSide)
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    const quint32 count = numberOfChannelsForSection(recordSide ? 1 : 0);
    auto &list = recordSide ? m_recordChannels : m_playbackChannels;
    bool &built = recordSide ? m_hasRecordChannelList : m_hasPlaybackChannelList;
    if (!built || list.size() != count) {
        list = AudioChannel::channelsFor(shared_from_this(), recordSide);
        built = true;
        if (recordSide) {
            auto published = std::make_shared<const ChannelList>(list);
            m_retiredMeteredChannels = m_meteredChannels.exchange(std::move(published));
        }
    }
    return list;
}

std::vector<std::shared_ptr<AudioChannel>> AudioDevice::recordChannels() { return channelList(true); }
std::vector<std::shared_ptr<AudioChannel>> AudioDevice::playbackChannels() { return channelList(false); }
quint32 AudioDevice::recordingChannelCount() { return quint32(recordChannels().size()); }

quint32 AudioDevice::playbackChannelCount()
{
    return quint32(AudioChannel::channelsFor(shared_from_this(), false).size());
}

std::shared_ptr<AudioChannel> AudioDevice::channelForIndex(quint64 index)
{
    const auto channels = recordChannels();
    return index < channels.size() ? channels[std::size_t(index)] : nullptr;
}

// --- Volume and mute -------------------------------------------------------------------------

float AudioDevice::averageChannelVolume(bool recordSide)
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    const auto channels = recordSide ? recordChannels() : playbackChannels();
    // A side without channels has nothing to hear: its volume is 0, never a
    // division by zero.
    if (channels.empty())
        return 0.0f;
    float sum = 0;
    for (const auto &channel : channels)
        sum += recordSide ? channel->volume() : channel->outputVolume();
    return sum / float(channels.size());
}

float AudioDevice::volume()
{
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    if (hasPlaybackVolume() && m_coreAudioDevice) {
        try {
            return m_coreAudioDevice->GetVolumeControlScalarValue(0, 0);
        } catch (const CAException &e) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to get volume of output section, for %@. Error: %d",
                         this, e.GetError());
        }
    }
    return averageChannelVolume(false);
}

void AudioDevice::setVolume(float newVolume)
{
    if (hasPlaybackVolume() && m_coreAudioDevice) {
        try {
            m_coreAudioDevice->SetVolumeControlScalarValue(0, 0, newVolume);
        } catch (const CAException &e) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to set volume on %@ to %2.2f, error: %d", this,
                         newVolume, e.GetError());
        }
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    for (const auto &channel : playbackChannels())
        channel->setOutputVolume(newVolume);
}

float AudioDevice::recordVolume()
{
    if (hasRecordVolume() && m_coreAudioDevice) {
        try {
            return m_coreAudioDevice->GetVolumeControlScalarValue(0, 1);
        } catch (const CAException &e) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to return the record volume for %@, error: %d", this,
                         e.GetError());
        }
    }
    return averageChannelVolume(true);
}

void AudioDevice::setRecordVolume(float newVolume)
{
    if (hasRecordVolume() && m_coreAudioDevice) {
        try {
            m_coreAudioDevice->SetVolumeControlScalarValue(0, 1, newVolume);
        } catch (const CAException &e) {
            QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to set the record volume for %@ to %2.2f, error: %d",
                         this, newVolume, e.GetError());
        }
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_deviceLock);
    for (const auto &channel : recordChannels())
        channel->setVolume(newVolume);
}

bool AudioDevice::muted() const
{
    if (!m_coreAudioDevice)
        return false;
    try {
        if (m_coreAudioDevice->HasMuteControl(0, 0) && m_coreAudioDevice->MuteControlIsSettable(0, 0))
            return m_coreAudioDevice->GetMuteControlValue(0, 0);
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to get muted on device %@, error: %d", this, e.GetError());
    }
    return false;
}

void AudioDevice::setMuted(bool mute)
{
    if (!m_coreAudioDevice)
        return;
    try {
        if (m_coreAudioDevice->HasMuteControl(0, 0) && m_coreAudioDevice->MuteControlIsSettable(0, 0))
            m_coreAudioDevice->SetMuteControlValue(0, 0, mute);
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to set muted on device %@, error: %d", this, e.GetError());
    }
}

void AudioDevice::unmuteDevice()
{
    if (!m_coreAudioDevice)
        return;
    try {
        for (const quint8 section : {quint8(0), quint8(1)}) {
            const quint32 count = m_coreAudioDevice->HasSection(section)
                                      ? m_coreAudioDevice->GetTotalNumberChannels(section)
                                      : 0;
            for (quint32 element = 0; element <= count; ++element) {
                if (m_coreAudioDevice->HasMuteControl(element, section)
                    && m_coreAudioDevice->MuteControlIsSettable(element, section))
                    m_coreAudioDevice->SetMuteControlValue(element, section, false);
            }
        }
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to unmute device %@, error: %d", this, e.GetError());
    }
}

void AudioDevice::setAllInputAndOutputChannelVolumesTo(float newVolume, quint8 section, bool includeMaster)
{
    if (!m_coreAudioDevice)
        return;
    const quint32 count = m_coreAudioDevice->HasSection(section) ? m_coreAudioDevice->GetTotalNumberChannels(section)
                                                                 : 0;
    for (quint32 element = includeMaster ? 0 : 1; element <= count; ++element) {
        if (m_coreAudioDevice->HasVolumeControl(element, section))
            m_coreAudioDevice->SetVolumeControlScalarValue(element, section, newVolume);
    }
}

void AudioDevice::setAllInputAndOutputChannelVolumesTo(float newVolume, bool includeMaster)
{
    if (!m_coreAudioDevice)
        return;
    setAllInputAndOutputChannelVolumesTo(newVolume, 1, includeMaster);
    setAllInputAndOutputChannelVolumesTo(newVolume, 0, includeMaster);
}

void AudioDevice::setAllInputAndOutputChannelVolumesTo(float newVolume)
{
    setAllInputAndOutputChannelVolumesTo(newVolume, true);
}

float AudioDevice::volumeForChannel(qint32 channel, quint32 section) const
{
    if (!m_coreAudioDevice)
        return 0;
    try {
        return m_coreAudioDevice->GetVolumeControlScalarValue(quint32(channel), quint8(section));
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "Unable to get the volume for channel %d on device %@, section %d. Error: %d", channel, this,
                     section, e.GetError());
        return 0;
    }
}

// --- Data sources ---------------------------------------------------------------------------

QString AudioDevice::nameOfDataSourceForSection(quint8 section) const
{
    if (!m_coreAudioDevice || !m_coreAudioDevice->HasDataSourceControl(0, section))
        return QString();
    try {
        const quint32 sourceID = m_coreAudioDevice->GetCurrentDataSourceID(0, section);
        return sourceID == 0 ? QString() : m_coreAudioDevice->CopyDataSourceNameForID(0, section, sourceID);
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Error getting name of the data source for section %d, error: %d",
                     section, e.GetError());
        return QString();
    }
}

void AudioDevice::setDatasourceByName(const QString &name, quint8 section)
{
    if (!m_coreAudioDevice)
        return;
    try {
        if (!m_coreAudioDevice->HasDataSourceControl(0, section)
            || !m_coreAudioDevice->DataSourceControlIsSettable(0, section))
            return;
        const quint32 count = m_coreAudioDevice->GetNumberAvailableDataSources(0, section);
        for (quint32 index = 0; index < count; ++index) {
            const quint32 sourceID = m_coreAudioDevice->GetAvailableDataSourceByIndex(0, section, index);
            if (m_coreAudioDevice->CopyDataSourceNameForID(0, section, sourceID) == name) {
                m_coreAudioDevice->SetCurrentDataSourceByID(0, section, sourceID);
                return;
            }
        }
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "Error setting the data source name for %@ and section %d, error: %d", name, section,
                     e.GetError());
    }
}

QString AudioDevice::currentRecordingDatasource() const { return nameOfDataSourceForSection(1); }
void AudioDevice::setCurrentRecordingDatasource(const QString &name) { setDatasourceByName(name, 1); }
QString AudioDevice::currentPlaybackDatasource() const { return nameOfDataSourceForSection(0); }
void AudioDevice::setCurrentPlaybackDatasource(const QString &name) { setDatasourceByName(name, 0); }

// --- Formats, counts, rate, sizes and time ----------------------------------------------------

bool AudioDevice::audioStreamBasicDescription(bool playbackSide, plat::AudioStreamFormat *outFormat) const
{
    if (!outFormat || !m_coreAudioDevice)
        return false;
    const quint8 section = playbackSide ? 0 : 1;
    try {
        const quint32 streams = m_coreAudioDevice->GetNumberStreams(section);
        if (streams == 0)
            return false;
        std::vector<plat::AudioStreamFormat> formats(streams);
        quint32 count = streams;
        m_coreAudioDevice->GetCurrentPhysicalFormats(section, count, formats.data());
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "We've got %d %@ formats", count,
                     playbackSide ? QStringLiteral("playback") : QStringLiteral("record"));
        if (count > 0)
            *outFormat = formats[0];
        return true;
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Unable to read the stream formats of %@: %@", this, e);
        return false;
    }
}

quint32 AudioDevice::numberOfChannelsForSection(quint32 section) const
{
    if (!m_coreAudioDevice)
        return 0;
    try {
        return m_coreAudioDevice->GetTotalNumberChannels(quint8(section));
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "Unable to get the number of channels for section %d on device %@, error: %d", section, this,
                     e.GetError());
        return 0;
    }
}

double AudioDevice::nominalSampleRate() const
{
    if (!m_coreAudioDevice)
        return 0;
    try {
        return m_coreAudioDevice->GetNominalSampleRate();
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync, "Cannot get the nominal sample rate for %@, error: %d", this,
                     e.GetError());
        return 0;
    }
}

quint32 AudioDevice::safetyOffset() const
{
    if (!m_coreAudioDevice)
        return kDefaultBufferFrames;
    quint32 input = 0;
    quint32 output = 0;
    try {
        input = m_coreAudioDevice->GetSafetyOffset(1);
    } catch (const CAException &) {
        QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagWarning, kQLXLogAsync,
                           "No safety offset for device %@ - assuming 0", this);
    }
    try {
        output = m_coreAudioDevice->GetSafetyOffset(0);
    } catch (const CAException &) {
        QLXSharedLogInArea(kLoggingDebug, kQLXLogFlagWarning, kQLXLogAsync,
                           "No playback offset for device %@ - assuming 0", this);
    }
    return std::max(input, output);
}

quint32 AudioDevice::bufferSizeInFrames() const
{
    if (!m_coreAudioDevice)
        return 0;
    try {
        return m_coreAudioDevice->GetIOBufferSize();
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagError, kQLXLogAsync,
                     "Unable to get buffer size in frames for %@. Error: %d. Will return 0.", this, e.GetError());
        return 0;
    }
}

quint32 AudioDevice::deviceMaxVariableBufferSizeInFrames() const
{
    if (!m_coreAudioDevice)
        return kDefaultBufferFrames;
    try {
        return m_coreAudioDevice->GetMaximumVariableIOBufferSize();
    } catch (const CAException &) {}
    try {
        return m_coreAudioDevice->GetIOBufferSize();
    } catch (const CAException &) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync,
                     "Cannot get variable IO buffer size, nor IO buffer size. Returning default of 512");
        return kDefaultBufferFrames;
    }
}

bool AudioDevice::currentTime(plat::audio::HardwareTimeStamp *timeStamp, plat::ErrorPtr *error) const
{
    if (!timeStamp)
        plat::Exception::raise(QStringLiteral("Audio"), "No timestamp provided");
    timeStamp->flags = plat::audio::kTimeStampSampleTimeValid | plat::audio::kTimeStampHostTimeValid;
    const plat::audio::HardwareStatus status = plat::audio::AudioHardware::deviceGetCurrentTime(deviceID(), timeStamp);
    if (status == plat::audio::kHardwareNoError)
        return true;
    if (error)
        *error = plat::Error::make(QStringLiteral("Audio"), 0,
                                   plat::format("Error %d while getting AudioDeviceCurrentTime", status));
    return false;
}
