#pragma once
// A matrix mixer unit ('aumx'/'mxmx'/'appl'): bus counts, the default unity
// set-up, crosspoint gains, input, output and master volumes, metering, the
// mapping of an input channel layout onto an output layout, a device's
// per-channel enable and volume, and text dumps of the mixer for the logs.
//
// Crosspoint (input i, output o) is element (i << 16) | (o & 0xFFFF) of
// parameter 0 on the global scope. Bus counts are set before the unit is
// initialised; the rest after.
//
// Threads: as QLXAUClass.
#include "QLXSharedExport.h"
#include "QLXShared/Source/QLXAudio/QLXAUClass.h"
#include "Platform/Audio/Format/AudioChannelLayout.h"

#include <QtCore/QString>

#include <memory>

class AudioDevice;

class QLXSHARED_EXPORT QLXMatrixMixer : public QLXAUClass
{
public:
    static plat::UnitDescription componentDescription();

    // Node of `graph`.
    explicit QLXMatrixMixer(const std::shared_ptr<QLXAUGraph> &graph);
    // Node of `graph` with the given description (the mixer's own, as a
    // caller spells it).
    QLXMatrixMixer(const std::shared_ptr<QLXAUGraph> &graph, const plat::UnitDescription &description);
    // Standalone unit.
    QLXMatrixMixer();

    static std::shared_ptr<QLXMatrixMixer> initWithAUGraph(const std::shared_ptr<QLXAUGraph> &graph);
    static std::shared_ptr<QLXMatrixMixer> initAsAudioUnit();

    // Sets one input channel's volume (not clamped); answers the status,
    // logging a failure. An element the input scope refuses is tried as the
    // input channel's volume on the global scope.
    qint32 setInputVolume(quint32 inputChannel, float volume);
    // Enables the first input and output bus, sets the diagonal crosspoints
    // and every volume to 1.
    void defaultInitialization();

    qint32 inputBusCount() const;
    qint32 outputBusCount() const;
    void setInputBusCount(qint32 count);
    void setOutputBusCount(qint32 count);
    float masterVolume() const;
    void setMasterVolume(float volume);
    bool meteringEnabled() const;
    void setMeteringEnabled(bool enabled);
    qint32 numberOfOutputChannels() const;
    qint32 numberOfInputChannels() const;

    // 0 for channels out of range or a failed read (logged).
    float getCrosspoint(quint32 inputChannel, quint32 outputChannel) const;
    // The gain clamped to 0..1 (NaN as 0); out-of-range channels are ignored.
    void setupCrosspoint(quint32 inputChannel, quint32 outputChannel, float volume);

    // Sets the crosspoints from the format service's mix map between the two
    // layouts (the identity when it has none). `object` and `handleMono` do
    // not change the result.
    void setAudioLayout(const void *object, const plat::audio::ChannelLayout *inputLayout,
                        const plat::audio::ChannelLayout *outputLayout, bool handleMono);

    QString describeBuses(quint32 scope) const;
    QString describeMixerVolumes() const;
    QString describeMixerVolumes(bool compact) const;
    void dumpConfiguration() const;

    // Input volumes from a device's recording channels: 0 for disabled
    // channels, 1 where the device sets the volume itself, else the
    // channel's own volume.
    void setVolumesAndEnabledFrom(const std::shared_ptr<AudioDevice> &device);

private:
    qint32 readBusCount(plat::UnitScope scope, const char *failureText) const;
    void writeBusCount(plat::UnitScope scope, qint32 count, const char *failureText);
    void readDimensions(quint32 dimensions[2], const char *failureText) const;
};
