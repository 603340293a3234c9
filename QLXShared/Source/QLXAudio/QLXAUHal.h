#pragma once
// The hardware I/O unit ('auou'/'ahal'/'appl') for one direction: recording
// (audio comes from a device's input side, leaving the unit on element 1) or
// playback (audio goes to a device's output side). Instantiating enables the
// unit's input or output element and binds it to the device; the wrapper
// also reports the device's first stream format and the unit's I/O buffer
// size and logs the device's streams. Failures raise "QLXAudio"; reading the
// device's format raises "AUHAl".
//
// Threads: reference-counted; called from its owner's configuration code.
#include "QLXSharedExport.h"
#include "QLXShared/Source/QLXAudio/QLXAUClass.h"

#include <memory>

class AudioDevice;

class QLXSHARED_EXPORT QLXAUHal : public QLXAUClass
{
public:
    static plat::UnitDescription componentDescription();

    // Standalone unit bound to `device` once instantiateAudioUnit runs.
    QLXAUHal(const std::shared_ptr<AudioDevice> &device, bool forRecording);
    // Node of `graph`.
    QLXAUHal(const std::shared_ptr<QLXAUGraph> &graph, const std::shared_ptr<AudioDevice> &device, bool forRecording);

    static std::shared_ptr<QLXAUHal> initWithDevice(const std::shared_ptr<AudioDevice> &device, bool forRecording);
    static std::shared_ptr<QLXAUHal> initWithAUGraphAndDevice(const std::shared_ptr<QLXAUGraph> &graph,
                                                              const std::shared_ptr<AudioDevice> &device,
                                                              bool forRecording);

    void setupAudioUnit();
    void enableIO(bool enable);
    std::shared_ptr<AudioDevice> deviceFromDeviceIDToSet() const;
    // The device the unit is bound to now; null when it is not a known device.
    std::shared_ptr<AudioDevice> device() const;
    void setCurrentDevice(const std::shared_ptr<AudioDevice> &device);
    quint32 sourceOutputNumber() const override;
    void instantiateAudioUnit() override;
    // Logs the device's streams of a section (0 output, 1 input, 2 global, 255 any).
    void describeStreams(quint8 section) const;
    // The current format of the device's first stream on the unit's side
    // (zeros when it has none); works before instantiateAudioUnit.
    std::unique_ptr<plat::AudioStreamFormat> getFirstDeviceStreamDescription() const;
    plat::AudioStreamFormat deviceAudioFormat() const;
    quint32 bufferFrameSize() const;
    using QLXAUClass::outputFormat;
    void setOutputFormat(const plat::AudioStreamFormat &format, quint32 bus);
    // Has no effect.
    void outputFormat(const plat::AudioStreamFormat &format, quint32 bus);

    quint32 deviceIDToSet() const { return m_deviceIDToSet; }
    void setDeviceIDToSet(quint32 deviceID) { m_deviceIDToSet = deviceID; }
    bool forRecording() const { return m_forRecording; }

private:
    void setDeviceProperty(quint32 deviceID);

    quint32 m_deviceIDToSet = 0;
    bool m_forRecording = false;
};
