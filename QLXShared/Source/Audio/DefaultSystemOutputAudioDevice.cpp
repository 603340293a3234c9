#include "QLXShared/Source/Audio/DefaultSystemOutputAudioDevice.h"

DefaultSystemOutputAudioDevice::DefaultSystemOutputAudioDevice(const QString &name)
    : m_customDeviceName(name)
{}

DefaultSystemOutputAudioDevice::~DefaultSystemOutputAudioDevice() = default;

QString DefaultSystemOutputAudioDevice::defaultSystemOutputAudioDeviceUniqueID()
{
    return QStringLiteral("__QLX:defaultSystemOutputAudioDeviceUniqueID");
}

AudioDevice::Ptr DefaultSystemOutputAudioDevice::current() { return AudioDevice::defaultOutputDevice(); }

bool DefaultSystemOutputAudioDevice::isEqual(const AudioDevice *other) const
{
    return other == this || AudioDevice::isEqual(other);
}

quint32 DefaultSystemOutputAudioDevice::deviceID() const
{
    const Ptr device = current();
    return device ? device->deviceID() : 0;
}

std::shared_ptr<AudioDeviceNotificationDelegate> DefaultSystemOutputAudioDevice::delegate() const
{
    const Ptr device = current();
    return device ? device->delegate() : nullptr;
}

void DefaultSystemOutputAudioDevice::setDelegate(const std::shared_ptr<AudioDeviceNotificationDelegate> &delegate)
{
    if (const Ptr device = current())
        device->setDelegate(delegate);
}

float DefaultSystemOutputAudioDevice::volume()
{
    const Ptr device = current();
    return device ? device->volume() : 0.0f;
}

void DefaultSystemOutputAudioDevice::setVolume(float volume)
{
    if (const Ptr device = current())
        device->setVolume(volume);
}

float DefaultSystemOutputAudioDevice::recordVolume()
{
    const Ptr device = current();
    return device ? device->recordVolume() : 0.0f;
}

void DefaultSystemOutputAudioDevice::setRecordVolume(float volume)
{
    if (const Ptr device = current())
        device->setRecordVolume(volume);
}

bool DefaultSystemOutputAudioDevice::isAlive() const
{
    const Ptr device = current();
    return device && device->isAlive();
}

bool DefaultSystemOutputAudioDevice::hasPlaybackVolume() const
{
    const Ptr device = current();
    return device && device->hasPlaybackVolume();
}

bool DefaultSystemOutputAudioDevice::hasRecordVolume() const
{
    const Ptr device = current();
    return device && device->hasRecordVolume();
}

bool DefaultSystemOutputAudioDevice::mono() const
{
    const Ptr device = current();
    return device && device->mono();
}

void DefaultSystemOutputAudioDevice::setMono(bool mono)
{
    if (const Ptr device = current())
        device->setMono(mono);
}

double DefaultSystemOutputAudioDevice::averageRecordVolume()
{
    const Ptr device = current();
    return device ? device->averageRecordVolume() : 0.0;
}

CAAudioHardwareDevice *DefaultSystemOutputAudioDevice::coreAudioDevice() const
{
    const Ptr device = current();
    return device ? device->coreAudioDevice() : nullptr;
}

double DefaultSystemOutputAudioDevice::nominalSampleRate() const
{
    const Ptr device = current();
    return device ? device->nominalSampleRate() : 0.0;
}

quint32 DefaultSystemOutputAudioDevice::deviceMaxVariableBufferSizeInFrames() const
{
    const Ptr device = current();
    return device ? device->deviceMaxVariableBufferSizeInFrames() : 0;
}

quint32 DefaultSystemOutputAudioDevice::safetyOffset() const
{
    const Ptr device = current();
    return device ? device->safetyOffset() : 0;
}

quint32 DefaultSystemOutputAudioDevice::bufferSizeInFrames() const
{
    const Ptr device = current();
    return device ? device->bufferSizeInFrames() : 0;
}

QString DefaultSystemOutputAudioDevice::currentRecordingDatasource() const
{
    const Ptr device = current();
    return device ? device->currentRecordingDatasource() : QString();
}

void DefaultSystemOutputAudioDevice::setCurrentRecordingDatasource(const QString &name)
{
    if (const Ptr device = current())
        device->setCurrentRecordingDatasource(name);
}

QString DefaultSystemOutputAudioDevice::currentPlaybackDatasource() const
{
    const Ptr device = current();
    return device ? device->currentPlaybackDatasource() : QString();
}

void DefaultSystemOutputAudioDevice::setCurrentPlaybackDatasource(const QString &name)
{
    if (const Ptr device = current())
        device->setCurrentPlaybackDatasource(name);
}

std::vector<std::shared_ptr<AudioChannel>> DefaultSystemOutputAudioDevice::recordChannels()
{
    const Ptr device = current();
    return device ? device->recordChannels() : std::vector<std::shared_ptr<AudioChannel>> {};
}

quint32 DefaultSystemOutputAudioDevice::recordingChannelCount()
{
    const Ptr device = current();
    return device ? device->recordingChannelCount() : 0;
}

std::vector<std::shared_ptr<AudioChannel>> DefaultSystemOutputAudioDevice::playbackChannels()
{
    const Ptr device = current();
    return device ? device->playbackChannels() : std::vector<std::shared_ptr<AudioChannel>> {};
}

quint32 DefaultSystemOutputAudioDevice::playbackChannelCount()
{
    const Ptr device = current();
    return device ? device->playbackChannelCount() : 0;
}

QVariantMap DefaultSystemOutputAudioDevice::momentoDictionary()
{
    const Ptr device = current();
    return device ? device->momentoDictionary() : QVariantMap {};
}

void DefaultSystemOutputAudioDevice::setMomentoDictionary(const QVariantMap &memento)
{
    if (const Ptr device = current())
        device->setMomentoDictionary(memento);
}
