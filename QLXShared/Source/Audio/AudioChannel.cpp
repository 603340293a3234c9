#include "QLXShared/Source/Audio/AudioChannel.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "QLXShared/Source/Audio/AudioDevice.h"
#include "QLXShared/Source/Categories/ObjectAdditions.h"
#include "QLXShared/Source/CoreAudio/CAAudioHardwareDevice.h"
#include "QLXShared/Source/CoreAudio/CAException.h"
#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtCore/QCoreApplication>

#include <mutex>

const QString kAudioChannelLabelChanged = QStringLiteral("kAudioChannelLabelChanged");

namespace {

constexpr quint8 kOutputSection = 0;
constexpr quint8 kInputSection = 1;
constexpr double kPeakHoldSeconds = 1.0;

const QString kIndexKey = QStringLiteral("index");
const QString kProxyVolumeKey = QStringLiteral("proxyVolume");
const QString kProxyOutputVolumeKey = QStringLiteral("proxyOutputVolume");
const QString kEnabledKey = QStringLiteral("enabled");
const QString kSelectedLabelKey = QStringLiteral("selectedLabel");

std::mutex &providerLock()
{
    static std::mutex lock;
    return lock;
}

AudioChannel::UndoManagerProvider &provider()
{
    static AudioChannel::UndoManagerProvider instance;
    return instance;
}

} // namespace

AudioChannel::AudioChannel() = default;

AudioChannel::~AudioChannel()
{
    m_selectedLabel.reset();
    m_device.reset();
}

std::vector<std::shared_ptr<AudioChannel>> AudioChannel::channelsFor(const std::shared_ptr<AudioDevice> &device,
                                                                     bool forRecord)
{
    std::vector<std::shared_ptr<AudioChannel>> channels;
    if (!device)
        return channels;
    const qint64 count = qint64(device->numberOfChannelsForSection(forRecord ? 1 : 0));
    for (qint64 i = 0; i < count; ++i) {
        auto channel = std::make_shared<AudioChannel>();
        channel->setDevice(device);
        channel->setIndex(int(i));
        channel->setEnabled(true);
        channels.push_back(channel);
    }
    return channels;
}

QString AudioChannel::name() const
{
    return plat::format(QCoreApplication::translate("AudioChannel", "Ch %d"), m_index + 1);
}

CAAudioHardwareDevice *AudioChannel::hardware() const
{
    const std::shared_ptr<AudioDevice> owner = m_device.lock();
    return owner ? owner->coreAudioDevice() : nullptr;
}

std::shared_ptr<plat::UndoManager> AudioChannel::undoManager() const
{
    std::lock_guard<std::mutex> lock(providerLock());
    return provider() ? provider()() : nullptr;
}

void AudioChannel::setUndoManagerProvider(UndoManagerProvider newProvider)
{
    std::lock_guard<std::mutex> lock(providerLock());
    provider() = std::move(newProvider);
}

void AudioChannel::registerUndo(void (AudioChannel::*setter)(float), float previous)
{
    const std::shared_ptr<plat::UndoManager> manager = undoManager();
    if (!manager)
        return;
    std::weak_ptr<AudioChannel> weakSelf = weak_from_this();
    manager->registerUndo(this, [weakSelf, setter, previous] {
        if (auto self = weakSelf.lock())
            ((*self).*setter)(previous);
    });
}

float AudioChannel::volume()
{
    if (CAAudioHardwareDevice *device = hardware()) {
        try {
            if (device->HasVolumeControl(coreAudioChannelIndex(), kInputSection))
                m_proxyVolume = device->GetVolumeControlScalarValue(coreAudioChannelIndex(), kInputSection);
        } catch (const CAException &) {
            // The device went away: the kept volume stands.
        }
    }
    return proxyVolume();
}

void AudioChannel::setVolume(float newVolume)
{
    registerUndo(&AudioChannel::setVolume, proxyVolume());
    m_proxyVolume = newVolume;
    if (CAAudioHardwareDevice *device = hardware()) {
        try {
            if (device->HasVolumeControl(coreAudioChannelIndex(), kInputSection)
                && device->VolumeControlIsSettable(coreAudioChannelIndex(), kInputSection))
                device->SetVolumeControlScalarValue(coreAudioChannelIndex(), kInputSection, newVolume);
        } catch (const CAException &) {
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot set hardware volume for channel %d to %2.2f",
                         coreAudioChannelIndex(), newVolume);
        }
    }
    m_levelChanged = true;
}

float AudioChannel::outputVolume()
{
    if (CAAudioHardwareDevice *device = hardware()) {
        try {
            if (device->HasVolumeControl(coreAudioChannelIndex(), kOutputSection))
                m_proxyOutputVolume = device->GetVolumeControlScalarValue(coreAudioChannelIndex(), kOutputSection);
        } catch (const CAException &) {
            // The device went away: the kept volume stands.
        }
    }
    return proxyOutputVolume();
}

void AudioChannel::setOutputVolume(float newVolume)
{
    registerUndo(&AudioChannel::setOutputVolume, proxyOutputVolume());
    m_proxyOutputVolume = newVolume;
    if (CAAudioHardwareDevice *device = hardware()) {
        try {
            if (device->HasVolumeControl(coreAudioChannelIndex(), kOutputSection)
                && device->VolumeControlIsSettable(coreAudioChannelIndex(), kOutputSection))
                device->SetVolumeControlScalarValue(coreAudioChannelIndex(), kOutputSection, newVolume);
        } catch (const CAException &) {
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Cannot set hardware output volume for channel %d to %2.2f",
                         coreAudioChannelIndex(), newVolume);
        }
    }
    m_levelChanged = true;
}

bool AudioChannel::muted() const
{
    CAAudioHardwareDevice *device = hardware();
    if (!device || !device->HasMuteControl(coreAudioChannelIndex(), kInputSection))
        return false;
    try {
        return device->GetMuteControlValue(coreAudioChannelIndex(), kInputSection);
    } catch (const CAException &e) {
        QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to get mute state on device %@, error: %d", m_device,
                     e.GetError());
        return false;
    }
}

void AudioChannel::setMuted(bool mute)
{
    CAAudioHardwareDevice *device = hardware();
    if (device && device->HasMuteControl(coreAudioChannelIndex(), kInputSection)) {
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Set muted %d", mute);
        try {
            device->SetMuteControlValue(coreAudioChannelIndex(), kInputSection, mute);
        } catch (const CAException &e) {
            QLXSharedLog(kQLXLogFlagWarning, kQLXLogAsync, "Unable to set mute state on device %@, error: %d", m_device,
                         e.GetError());
        }
    }
    m_levelChanged = true;
}

bool AudioChannel::canMute() const
{
    CAAudioHardwareDevice *device = hardware();
    if (!device || !device->HasMuteControl(coreAudioChannelIndex(), kInputSection))
        return false;
    try {
        return device->MuteControlIsSettable(coreAudioChannelIndex(), kInputSection);
    } catch (const CAException &) {
        return false;
    }
}

bool AudioChannel::hasRecordVolumeControl() const
{
    CAAudioHardwareDevice *device = hardware();
    return device && device->HasVolumeControl(coreAudioChannelIndex(), kInputSection);
}

bool AudioChannel::canSetVolumeOnSection(quint8 section) const
{
    CAAudioHardwareDevice *device = hardware();
    if (!device)
        return false;
    try {
        return device->HasVolumeControl(coreAudioChannelIndex(), section)
               && device->VolumeControlIsSettable(coreAudioChannelIndex(), section);
    } catch (const CAException &) {
        QLXSharedLogInArea(kLoggingAudio, kQLXLogFlagInfo, kQLXLogAsync,
                           "Object %@ doesn't have a settable volume, index %d", this, m_index);
        return false;
    }
}

std::shared_ptr<ChannelLabel> AudioChannel::selectedLabel() const
{
    const std::shared_ptr<AudioDevice> owner = m_device.lock();
    if (owner && owner->mono())
        return ChannelLabel::mono();
    return m_selectedLabel;
}

void AudioChannel::setSelectedLabel(const std::shared_ptr<ChannelLabel> &label)
{
    if (label == selectedLabel())
        return;
    m_selectedLabel = label;
    std::shared_ptr<AudioChannel> self = shared_from_this();
    plat::DispatchQueue::main()->async(
        [self] { plat::NotificationCenter::defaultCenter().post(kAudioChannelLabelChanged, self); });
}

void AudioChannel::setLevelNoNotfy(float newLevel)
{
    m_level.store(newLevel, std::memory_order_relaxed);
    m_levelChanged = true;
}

void AudioChannel::setPeakNoNotfy(float newPeak)
{
    m_peak.store(newPeak, std::memory_order_relaxed);
    m_levelChanged = true;
}

void AudioChannel::fireChannelNotification()
{
    if (!m_levelChanged.exchange(false))
        return;
    ObjectAdditions::changedValueForKey(*this, QStringLiteral("level"));
}

bool AudioChannel::peakCanDropoff() const
{
    const plat::HostClock::Ticks peakTime = m_lastPeakTime.load(std::memory_order_relaxed);
    if (peakTime == kNoPeakTime)
        return false;
    const plat::HostClock::Ticks now = plat::HostClock::now();
    const plat::HostClock::Ticks span = now > peakTime ? now - peakTime : peakTime - now;
    return plat::HostClock::toSeconds(span) > kPeakHoldSeconds;
}

void AudioChannel::resetPeakTime() { m_lastPeakTime.store(plat::HostClock::now(), std::memory_order_relaxed); }

QVariantMap AudioChannel::momentoDictionary() const
{
    const std::shared_ptr<ChannelLabel> label = selectedLabel();
    return QVariantMap {{kIndexKey, m_index},
                        {kProxyVolumeKey, proxyVolume()},
                        {kProxyOutputVolumeKey, proxyOutputVolume()},
                        {kEnabledKey, enabled()},
                        {kSelectedLabelKey, label ? plat::variantFromObject(label) : QVariant()}};
}

void AudioChannel::setMomentoDictionary(const QVariantMap &memento)
{
    if (memento.contains(kIndexKey))
        setIndex(memento.value(kIndexKey).toInt());
    if (memento.contains(kProxyVolumeKey))
        setProxyVolume(memento.value(kProxyVolumeKey).toFloat());
    if (memento.contains(kProxyOutputVolumeKey))
        setProxyOutputVolume(memento.value(kProxyOutputVolumeKey).toFloat());
    if (memento.contains(kEnabledKey))
        setEnabled(memento.value(kEnabledKey).toBool());
    if (memento.contains(kSelectedLabelKey))
        setSelectedLabel(plat::objectFromVariant<ChannelLabel>(memento.value(kSelectedLabelKey)));
}
