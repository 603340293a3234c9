#pragma once
// One audio hardware device (input, output or both): identity, default-device
// roles, channels, volume and mute, levels, formats, buffer sizes and
// channel layouts, and the changes the hardware reports. There is one object
// per live device id, kept in a process-wide registry; device-list and
// default-output changes are announced as notifications.
//
// Locks, outer first: the registry's recursive lock, then a device's own
// recursive lock (its listener, channel lists, volume loops, memento and
// layouts). Hardware listeners run on the serial queue
// "com.quillobrantex.audio.notifications"; kAudioDevicesChanged and
// kAudioDevicesDefaultOutputChanged are posted there, with no lock held.
// Delegate calls and the "volume"/"recordVolume" change notices run on the
// main queue.
// Threads: metering (computeAveragePowerLevels) runs on an audio thread and
// takes no lock: it reads the record channels last published by the
// channel-list getter (an atomic pointer) and the channels' atomic fields.
#include "QLXSharedExport.h"
#include "Platform/Audio/Format/AudioChannelLayout.h"
#include "Platform/Audio/HAL/AudioHardware.h"
#include "Platform/Audio/Util/AudioPlaneList.h"
#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/Observable.h"
#include "QLXShared/Source/Audio/AudioChannel.h"
#include "QLXShared/Source/Audio/AudioDeviceNotificationDelegate.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariantMap>

#include <functional>
#include <map>
#include <memory>
#include <atomic>
#include <mutex>
#include <vector>

class CAAudioHardwareDevice;

QLXSHARED_EXPORT extern const QString kAudioDevicesChanged;
QLXSHARED_EXPORT extern const QString kAudioDevicesDefaultOutputChanged;
QLXSHARED_EXPORT extern const QString kPropertyChangeChannelNumber; // "channel"
QLXSHARED_EXPORT extern const QString kPropertyChangeIsInput; // "isInput"
QLXSHARED_EXPORT extern const QString kPropertyChangePropertyID; // "propertyID"
// The user default that silences the warning of a failed output switch.
QLXSHARED_EXPORT extern const QString kDontShowPutBackOutputDeviceWarning;

// Runs the device-list scan: drops the registered devices that are no longer
// alive, then posts kAudioDevicesChanged.
QLXSHARED_EXPORT void HarwarePropertyNotification(quint32 propertyCode, void *context);

class QLXSHARED_EXPORT AudioDevice : public plat::Observable, public std::enable_shared_from_this<AudioDevice>
{
public:
    using PropertyCallback = std::function<void()>;
    using Ptr = std::shared_ptr<AudioDevice>;

    AudioDevice();
    ~AudioDevice() override;

    // --- Registry and lookups ---------------------------------------------------
    static Ptr deviceForCoreAudioID(quint32 deviceID);
    static Ptr deviceForCoreAudioUID(const QString &uid);
    static Ptr lookupDeviceInSingletonByName(const QString &key);
    static Ptr lookupDeviceInSingletons(quint32 deviceID);
    static QString singletonKeyForAudioDeviceID(quint32 deviceID);
    // section 1: devices with input streams; 0: with output streams; in the hardware's order.
    static std::vector<Ptr> devicesWithSection(quint8 section);
    static std::vector<Ptr> inputDevices();
    static std::vector<Ptr> outputDevices();
    static Ptr defaultOutputDevice();
    static Ptr defaultInputDevice();
    static Ptr systemOutputDevice();
    static Ptr proxiedDefaultSystemOutput();
    // The first output that is a built-in one: not a virtual (null) sink and
    // not the capture device.
    static Ptr firstAppleOutputDevice();
    static Ptr VortiqAudioCaptureDevice();
    static Ptr soundflower2ch();
    static Ptr soundflower16ch();
    static Ptr designatedApplicationAudioDevice();
    static QStringList applicationAudioCaptureDeviceIDs();
    static void useTheNewVortiqAudioCaptureDevicePleaseFallback(bool fallback);
    static void _debug_toggleExistenceOfSoundflower();
    // "8000.0" … "192000.0".
    static const QStringList &defaultSampleRates();
    static plat::DispatchQueuePtr notificationQueue();

    // A device for the id, or null when it cannot be read (not registered).
    static Ptr initWithCoreAudioDevice(quint32 deviceID);

    // --- Identity ---------------------------------------------------------------
    virtual QString deviceUID() const;
    void setDeviceUID(const QString &uid);
    virtual quint32 deviceID() const;
    void setDeviceID(quint32 deviceID);
    virtual QString deviceName() const;
    void setDeviceName(const QString &name);
    virtual QString description() const;
    virtual QString deviceDescriptionAndID() const;
    virtual bool isApplicationAudioCaptureDevice() const;
    virtual bool isAlive() const;
    QString singletonKey() const;
    virtual bool isEqual(const AudioDevice *other) const;
    virtual CAAudioHardwareDevice *coreAudioDevice() const;

    virtual std::shared_ptr<AudioDeviceNotificationDelegate> delegate() const;
    virtual void setDelegate(const std::shared_ptr<AudioDeviceNotificationDelegate> &delegate);
    virtual bool hasPlaybackVolume() const;
    virtual bool hasRecordVolume() const;
    virtual bool mono() const;
    virtual void setMono(bool mono);

    // --- Listening --------------------------------------------------------------
    void addListenerForProperty(quint32 propertyID, PropertyCallback callback);
    void removeListenerForProperty(quint32 propertyID);
    std::map<quint32, PropertyCallback> propertyListenerBlocks() const;
    void setPropertyListenerBlocks(std::map<quint32, PropertyCallback> callbacks);
    void listenForNotifications();
    void removeNotificationListener();
    plat::audio::PropertyListenerBlockPtr wildcardListenerBlock();
    int propertyListenerNotification(quint32 element, bool isInput, quint32 propertyID);
    void notifyDelegateOfPropertyChange(const QVariantMap &info);
    static QString nameForPropertyID(quint32 propertyID);

    // --- Default output ---------------------------------------------------------
    void makeDefaultOutputDevice();
    void showMakeDefaultWarning(const plat::Exception &failure);
    void showMessageOnMainThread(const QString &) {}

    // --- Channels, volume and mute -----------------------------------------------
    virtual std::vector<std::shared_ptr<AudioChannel>> recordChannels();
    virtual std::vector<std::shared_ptr<AudioChannel>> playbackChannels();
    virtual quint32 recordingChannelCount();
    virtual quint32 playbackChannelCount();
    std::shared_ptr<AudioChannel> channelForIndex(quint64 index);
    virtual float volume();
    virtual void setVolume(float volume);
    virtual float recordVolume();
    virtual void setRecordVolume(float volume);
    bool muted() const;
    void setMuted(bool muted);
    void unmuteDevice();
    float averageChannelVolume(bool recordSide);
    // Throws CAException on a hardware failure.
    void setAllInputAndOutputChannelVolumesTo(float volume, quint8 section, bool includeMaster);
    void setAllInputAndOutputChannelVolumesTo(float volume, bool includeMaster);
    void setAllInputAndOutputChannelVolumesTo(float volume);
    float volumeForChannel(qint32 channel, quint32 section) const;

    // --- Data sources -------------------------------------------------------------
    QString nameOfDataSourceForSection(quint8 section) const;
    void setDatasourceByName(const QString &name, quint8 section);
    virtual QString currentRecordingDatasource() const;
    virtual void setCurrentRecordingDatasource(const QString &name);
    virtual QString currentPlaybackDatasource() const;
    virtual void setCurrentPlaybackDatasource(const QString &name);

    // --- Formats, counts, rate, sizes and time --------------------------------------
    bool audioStreamBasicDescription(bool playbackSide, plat::AudioStreamFormat *outFormat) const;
    quint32 numberOfChannelsForSection(quint32 section) const;
    virtual double nominalSampleRate() const;
    virtual quint32 safetyOffset() const;
    virtual quint32 bufferSizeInFrames() const;
    virtual quint32 deviceMaxVariableBufferSizeInFrames() const;
    // Throws plat::Exception "Audio" for a null time stamp.
    bool currentTime(plat::audio::HardwareTimeStamp *timeStamp, plat::ErrorPtr *error = nullptr) const;

    // --- Levels ------------------------------------------------------------------------
    // Off the audio thread: asks the next buffer to be metered, and brings
    // the record channels and their volumes up to date for the meter.
    void scheduleComputationOfPowerLevels();
    // Meters one non-interleaved float buffer per channel. Lock-free and
    // allocation-free: may run on an audio thread.
    void computeAveragePowerLevels(quint32 unused, const plat::AudioPlaneList *buffers);
    void fireChannelNotifications();
    void setChannelLevelsToZero();
    virtual double averageRecordVolume();

    // --- Memento -------------------------------------------------------------------------
    virtual QVariantMap momentoDictionary();
    virtual void setMomentoDictionary(const QVariantMap &memento);

    // --- Channel layouts: the layout through *outLayout (free() it), its size in bytes ---
    // Throws plat::Exception "NoLayout" for a null out pointer.
    static quint64 createDefaultChannelLayout(plat::audio::ChannelLayout **outLayout, qint32 numberOfChannels);
    quint64 createDefaultChannelLayout(plat::audio::ChannelLayout **outLayout, bool useExistingChannelLabels,
                                       bool recordingSide);
    quint64 currentRecordingChannelLayout(plat::audio::ChannelLayout **outLayout, bool recordingSide);
    quint64 monoChannelLayout(plat::audio::ChannelLayout **outLayout, bool recordingSide);
    quint64 discreteChannelLayout(plat::audio::ChannelLayout **outLayout, bool recordingSide);
    // Throws plat::Exception "NoLayout" or "Device".
    quint64 preferredChannelLayout(plat::audio::ChannelLayout **outLayout, bool recordingSide);

    // The flags and times metering keeps (for the level monitors).
    bool recomputeAtNextProcCall() const { return m_recomputeAtNextProcCall.load(); }
    qint64 lastComputationTime() const { return m_lastComputationTime.load(); }

protected:
    // The device lock (recursive), for subclasses that extend the channel operations.
    std::recursive_mutex &deviceLock() const { return m_deviceLock; }

private:
    friend void HarwarePropertyNotification(quint32, void *);
    bool setUpWithCoreAudioDevice(quint32 deviceID);
    using ChannelList = std::vector<std::shared_ptr<AudioChannel>>;
    std::vector<std::shared_ptr<AudioChannel>> channelList(bool recordSide);
    quint64 layoutFromChannels(plat::audio::ChannelLayout **outLayout, bool recordingSide,
                               const std::function<quint32(const AudioChannel &, quint32 index)> &labelOf);
    void handleHardwareChanges(quint32 count, const plat::audio::PropertyAddress *addresses);

    mutable std::recursive_mutex m_deviceLock;
    std::unique_ptr<CAAudioHardwareDevice> m_coreAudioDevice;
    QString m_deviceUID;
    quint32 m_deviceID = 0;
    QString m_deviceName;
    std::vector<std::shared_ptr<AudioChannel>> m_recordChannels; // device lock
    std::vector<std::shared_ptr<AudioChannel>> m_playbackChannels; // device lock
    bool m_hasRecordChannelList = false; // device lock
    bool m_hasPlaybackChannelList = false; // device lock
    std::weak_ptr<AudioDeviceNotificationDelegate> m_delegate;
    plat::audio::PropertyListenerBlockPtr m_listenerBlock; // device lock
    std::unique_ptr<std::map<quint32, PropertyCallback>> m_propertyListenerBlocks; // device lock
    // The record list as metering sees it; the one before stays alive here
    // so that the metering thread never frees a list.
    std::atomic<std::shared_ptr<const ChannelList>> m_meteredChannels;
    std::shared_ptr<const ChannelList> m_retiredMeteredChannels; // device lock
    std::atomic<bool> m_recomputeAtNextProcCall {false};
    bool m_hasPlaybackVolume = false;
    bool m_hasRecordVolume = false;
    std::atomic<qint64> m_lastComputationTime {0};
    bool m_mono = false;
    bool m_listenerInstalled = false; // device lock
};
