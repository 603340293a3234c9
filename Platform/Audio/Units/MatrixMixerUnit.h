#pragma once
// The matrix mixer: any number of input and output buses (1 and 1 at
// first), each of several channels; every input channel reaches every output
// channel through a crosspoint gain. Channels are numbered across buses
// (bus 0's channels first). Output channel o carries
//     master × volume(o) × Σ_i volume(i) × crosspoint(i, o) × input(i)
// over the channels i of enabled input buses; a disabled output bus is
// silent. Every gain starts at 0 and every bus enabled.
//
// Parameters (identifier, scope, element):
//   kParamVolume, global, 0xFFFFFFFF                   master volume
//   kParamVolume, global, (in << 16) | out             crosspoint gain
//   kParamVolume, global, (in << 16) | 0xFFFF          input channel volume
//   kParamVolume, global, 0xFFFF0000 | out             output channel volume
//   kParamVolume, input / output, channel              input / output channel volume
//   kParamEnable, input / output, bus                  bus enable (1 or 0)
//   kParamPreAveragePower / kParamPrePeakLevel, input, channel      levels in dB
//   kParamPostAveragePower / kParamPostPeakLevel, output, channel   (while metering)
// Properties: element count (input and output scopes, before initialising),
// kUnitPropertyMatrixDimensions (input then output channel count),
// kUnitPropertyMatrixLevels ((inputs + 1) × (outputs + 1) floats: row i the
// crosspoints of input i then its volume; the last row the output volumes
// then the master volume) and kUnitPropertyMeteringMode.
//
// At most kMaximumChannels channels on each side. Formats: non-interleaved
// 32-bit float, one sample rate for every bus.
//
// Threads: as ProcessingUnit; gains are atomics read by the render thread at
// its next cycle.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/ProcessingUnit.h"

#include <array>
#include <atomic>
#include <vector>

namespace plat {

class PLAT_AUDIO_EXPORT MatrixMixerUnit : public ProcessingUnit
{
public:
    static constexpr UnitParameterId kParamVolume = 0;
    static constexpr UnitParameterId kParamEnable = 1;
    static constexpr UnitParameterId kParamPreAveragePower = 1000;
    static constexpr UnitParameterId kParamPrePeakLevel = 2000;
    static constexpr UnitParameterId kParamPostAveragePower = 3000;
    static constexpr UnitParameterId kParamPostPeakLevel = 4000;
    static constexpr quint32 kMasterVolumeElement = 0xFFFFFFFFu;
    // The level meters' floor.
    static constexpr float kSilenceDecibels = -120.0f;

    MatrixMixerUnit(const UnitDescription &description, QString componentName);

    // Channels over all input or output buses.
    quint32 inputChannelCount() const;
    quint32 outputChannelCount() const;

protected:
    UnitStatus validateStreamFormat(UnitScope scope, quint32 element, const AudioStreamFormat &format) const override;
    bool canChangeElementCount(UnitScope) const override { return true; }
    UnitStatus prepareToRender() override;
    void releaseRenderResources() override;
    UnitStatus renderBus(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                         AudioPlaneList &data) override;

    UnitStatus customPropertyInfo(UnitPropertyId id, UnitScope scope, quint32 element, quint32 *dataSize,
                                  bool *writable) override;
    UnitStatus getCustomProperty(UnitPropertyId id, UnitScope scope, quint32 element, void *data,
                                 quint32 *ioDataSize) override;
    UnitStatus setCustomProperty(UnitPropertyId id, UnitScope scope, quint32 element, const void *data,
                                 quint32 dataSize) override;
    UnitStatus getParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float &value) override;
    UnitStatus setParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float value) override;

private:
    static constexpr quint32 kMaxBuses = kMaximumChannels;

    std::atomic<float> *gainFor(UnitScope scope, quint32 element, quint32 inputs, quint32 outputs);
    std::atomic<float> *levelFor(UnitParameterId id, UnitScope scope, quint32 element, quint32 inputs, quint32 outputs);
    quint32 channelCount(UnitScope scope, const AudioStreamFormat *changed, quint32 changedElement) const;
    void pullInputs(const UnitRenderTime &time, quint32 frames);
    void mixChannel(quint32 outputChannel, quint32 frames, float *destination);
    static void meter(const float *samples, quint32 frames, std::atomic<float> &averagePower, std::atomic<float> &peak);

    // Gains (atomics; written by configuration, read by rendering).
    std::array<std::atomic<float>, kMaximumChannels * kMaximumChannels> m_crosspoints {};
    std::array<std::atomic<float>, kMaximumChannels> m_inputVolumes {};
    std::array<std::atomic<float>, kMaximumChannels> m_outputVolumes {};
    std::atomic<float> m_masterVolume {0};
    std::array<std::atomic<float>, kMaxBuses> m_inputEnables {};
    std::array<std::atomic<float>, kMaxBuses> m_outputEnables {};
    std::atomic<bool> m_metering {false};
    std::array<std::atomic<float>, kMaximumChannels> m_preAveragePower {};
    std::array<std::atomic<float>, kMaximumChannels> m_prePeak {};
    std::array<std::atomic<float>, kMaximumChannels> m_postAveragePower {};
    std::array<std::atomic<float>, kMaximumChannels> m_postPeak {};

    // Render state, sized by prepareToRender.
    std::vector<const float *> m_inputChannels; // per input channel, null when its bus gave nothing
    std::vector<quint32> m_outputBusFirstChannel;
    std::vector<bool> m_outputBusServed;
    double m_pulledSampleTime = -1;
    quint32 m_pulledFrames = 0;
    bool m_pulled = false;
};

} // namespace plat
