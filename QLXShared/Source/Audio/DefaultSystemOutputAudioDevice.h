#pragma once
// The device that stands for whatever device is the system's default output
// at the moment of each question: identity, volume, channels and buffers are
// answered by the current default output (nothing cached; the empty value
// when there is none). Its unique identifier is fixed, so the choice
// "Default Output" can be stored like any device. Operations that use a
// hardware wrapper of their own answer as a device without hardware.
//
// One object per process, made by the device model and kept in its registry.
// Threads: same locks and threads as AudioDevice.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Audio/AudioDevice.h"

class QLXSHARED_EXPORT DefaultSystemOutputAudioDevice : public AudioDevice
{
public:
    explicit DefaultSystemOutputAudioDevice(const QString &name);
    ~DefaultSystemOutputAudioDevice() override;

    // "__QLX:defaultSystemOutputAudioDeviceUniqueID".
    static QString defaultSystemOutputAudioDeviceUniqueID();

    QString customDeviceName() const { return m_customDeviceName; }
    void setCustomDeviceName(const QString &name) { m_customDeviceName = name; }

    QString deviceName() const override { return m_customDeviceName; }
    QString deviceUID() const override { return defaultSystemOutputAudioDeviceUniqueID(); }
    bool isApplicationAudioCaptureDevice() const override { return false; }
    bool isEqual(const AudioDevice *other) const override;

    quint32 deviceID() const override;
    std::shared_ptr<AudioDeviceNotificationDelegate> delegate() const override;
    void setDelegate(const std::shared_ptr<AudioDeviceNotificationDelegate> &delegate) override;
    float volume() override;
    void setVolume(float volume) override;
    float recordVolume() override;
    void setRecordVolume(float volume) override;
    bool isAlive() const override;
    bool hasPlaybackVolume() const override;
    bool hasRecordVolume() const override;
    bool mono() const override;
    void setMono(bool mono) override;
    double averageRecordVolume() override;
    CAAudioHardwareDevice *coreAudioDevice() const override;
    double nominalSampleRate() const override;
    quint32 deviceMaxVariableBufferSizeInFrames() const override;
    quint32 safetyOffset() const override;
    quint32 bufferSizeInFrames() const override;
    QString currentRecordingDatasource() const override;
    void setCurrentRecordingDatasource(const QString &name) override;
    QString currentPlaybackDatasource() const override;
    void setCurrentPlaybackDatasource(const QString &name) override;
    std::vector<std::shared_ptr<AudioChannel>> recordChannels() override;
    quint32 recordingChannelCount() override;
    std::vector<std::shared_ptr<AudioChannel>> playbackChannels() override;
    quint32 playbackChannelCount() override;
    QVariantMap momentoDictionary() override;
    void setMomentoDictionary(const QVariantMap &memento) override;

private:
    static Ptr current();

    QString m_customDeviceName;
};
