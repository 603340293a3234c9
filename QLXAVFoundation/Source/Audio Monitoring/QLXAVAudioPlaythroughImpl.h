#pragma once
// The playthrough: a private capture session with one device input per
// source and an audio preview output pointed at the target, optionally an
// audio data output measuring each source's level.
//
// Threads: the source list and the level measurement belong to the serial
// queue "com.quillobrantex.qlxavf.playthru"; the session, the preview
// output, the target, the flags and the levels are guarded by the object's
// mutex (never held while the session starts or stops). Start, stop and
// the rebuild run on the caller's thread.
#include "QLXAVFoundation/Source/Audio Monitoring/MeterTable.h"
#include "QLXAVFoundation/Source/Audio Monitoring/QLXAVAudioPlaythrough.h"
#include "QLXShared/Source/Foundation/Serializer.h"

#include "Platform/Capture/CaptureAudioPreviewOutput.h"
#include "Platform/Capture/CaptureSession.h"
#include "Platform/Foundation/ObservationToken.h"

#include <QtCore/QHash>

#include <mutex>
#include <vector>

class QLXAVFOUNDATION_EXPORT QLXAVAudioPlaythroughImpl final
    : public QLXAVAudioPlaythrough,
      public plat::CaptureOutputDelegate,
      public std::enable_shared_from_this<QLXAVAudioPlaythroughImpl>
{
public:
    static std::shared_ptr<QLXAVAudioPlaythroughImpl> create();
    QLXAVAudioPlaythroughImpl();
    ~QLXAVAudioPlaythroughImpl() override;

    bool startPlaythrough(plat::ErrorPtr *error) override;
    void stopPlaythrough() override;
    void addSourceAudioDevice(const AudioDevicePtr &device) override;
    void addSourceAudioDevice(const AudioDevicePtr &device, bool autoReconfigure) override;
    void addSourceAVCaptureDevice(const plat::CaptureDevicePtr &device) override;
    void removeAudioDevice(const AudioDevicePtr &device) override;
    void removeSourceAVCaptureDevice(const plat::CaptureDevicePtr &device) override;
    void removeAllAudioDevices() override;
    bool isPreviewingDevice(const AudioDevicePtr &device) override;
    bool isPreviewingCaptureDevice(const plat::CaptureDevicePtr &device) override;
    bool reconfigureSessionInputs(plat::ErrorPtr *error) override;
    float inputLevelForDeviceID(const QString &uniqueID) const override;
    bool targetDefaultOutput() const override;
    void setTargetDefaultOutput(bool target) override;
    AudioDevicePtr targetAudioDevice() const override;
    void setTargetAudioDevice(const AudioDevicePtr &device) override;
    AudioDevicePtr targetPreviewOutputDevice() const override;
    bool isPlaythroughRunning() const override;
    bool calculateInputLevels() const override;
    void setCalculateInputLevels(bool calculate) override;
    double volume() const override;
    void setVolume(double volume) override;

    void captureOutputDidOutputSampleBuffer(plat::CaptureOutput &output, const plat::SampleBufferPtr &sample,
                                            plat::CaptureConnection &connection) override;
    void defaultOutputDeviceChanged();
    // A buffer's level on the 0 ... 100 meter (mean square + 9 dB).
    float levelOfBuffer(const plat::SampleBuffer &buffer) const;
    plat::CaptureSessionPtr session() const;

private:
    struct Source
    {
        AudioDevicePtr audioDevice;
        plat::CaptureDevicePtr captureDevice;
        bool operator==(const Source &other) const
        {
            return audioDevice == other.audioDevice && captureDevice == other.captureDevice;
        }
    };
    void addSource(const Source &source, bool reconfigure);
    void removeSource(const Source &source);
    void addAudioDataOutputLocked();

    const SerializerPtr m_serializer;
    const MeterTable m_meterTable;
    plat::ObservationToken m_defaultOutputToken;

    // Owned by m_serializer's queue.
    std::vector<Source> m_sourceDevices;

    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    plat::CaptureSessionPtr m_session;
    std::shared_ptr<plat::CaptureAudioPreviewOutput> m_previewOutput;
    std::shared_ptr<plat::CaptureAudioDataOutput> m_levelsOutput;
    AudioDevicePtr m_targetAudioDevice;
    AudioDevicePtr m_lastSelectedNonSFOutputDevice;
    bool m_targetDefaultOutput = true;
    bool m_running = false;
    bool m_calculateInputLevels = false;
    QHash<QString, float> m_inputLevels;
};
