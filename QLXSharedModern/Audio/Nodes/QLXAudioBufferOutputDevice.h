#pragma once
// The engine's output node: a hardware output unit bound to one output
// device, whose render cycles drive the whole graph. Its device side is
// fixed when it is created in the graph; its input side is whatever the
// engine sets. It follows its device: when the device disappears it marks
// itself gone, and when it comes back it points the unit at it again.
//
// Threads: created and configured on the main thread; device following runs
// on the main queue (the observer of the device-list notification forwards
// there, holding the node weakly).
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Audio/Nodes/QLXAudioEngineNode.h"

#include "Platform/Foundation/ObservationToken.h"

class AudioDevice;
class QLXAUHal;

class QLXSHAREDMODERN_EXPORT QLXAudioBufferOutputDevice : public QLXAudioEngineNode
{
public:
    // Null device: the system's default output at this moment.
    static std::shared_ptr<QLXAudioBufferOutputDevice> initWithAudioDevice(const std::shared_ptr<AudioDevice> &device);
    ~QLXAudioBufferOutputDevice() override;

    QString className() const override { return QStringLiteral("QLXAudioBufferOutputDevice"); }
    plat::UnitDescription componentDescription() const override;
    bool instantiateAUObjectUsingGraph(const std::shared_ptr<QLXAUGraph> &graph, plat::ErrorPtr *error) override;
    std::shared_ptr<QLXAUClass> auObject() const override;

    // The unit's volume; 1.0 without a unit or when it cannot be read.
    float volume() const;
    void setVolume(float volume);

    // Device following (main queue).
    void checkForCorrectDevice();

    std::shared_ptr<AudioDevice> outputDevice() const { return m_outputDevice; }
    void setOutputDevice(const std::shared_ptr<AudioDevice> &device);
    bool shouldPropagateFormatChange() const override { return false; }
    bool changeDeviceTo(const std::shared_ptr<AudioDevice> &device, plat::ErrorPtr *error);
    bool setSampleRateOnInputAndOutput(double sampleRate, plat::ErrorPtr *error) override;
    bool setupFormatsOnNodeForConnectionToGraph(const QLXAudioStreamBasicDescription &format,
                                                plat::ErrorPtr *error) override;

    bool outputDeviceGone() const { return m_outputDeviceGone; }
    const std::shared_ptr<QLXAudioStreamBasicDescription> &outputAudioDescription() const
    {
        return m_outputAudioDescription;
    }
    std::shared_ptr<QLXAUHal> outputHAL() const { return m_outputHAL; }
    const QString &outputDeviceUID() const { return m_outputDeviceUID; }

    // For tests: how the device is looked up again by its identifier.
    using DeviceLookup = std::function<std::shared_ptr<AudioDevice>(const QString &uid)>;
    void setDeviceLookup(DeviceLookup lookup) { m_lookup = std::move(lookup); }

private:
    QLXAudioBufferOutputDevice() = default;

    bool m_outputDeviceGone = false;
    std::shared_ptr<AudioDevice> m_outputDevice;
    std::shared_ptr<QLXAudioStreamBasicDescription> m_outputAudioDescription;
    std::shared_ptr<QLXAUHal> m_outputHAL;
    QString m_outputDeviceUID;
    plat::ObservationToken m_devicesChangedToken;
    DeviceLookup m_lookup;
};
