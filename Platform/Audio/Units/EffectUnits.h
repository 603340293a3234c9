#pragma once
// The built-in effects of the audio engine (all 'aufx', manufacturer
// 'appl'), on EffectUnit. Parameters are global, element 0:
//
// Graphic equaliser ('greq'): ten peaking bands one octave wide at 32, 64,
//   125, 250, 500, 1000, 2000, 4000, 8000 and 16000 Hz; parameter i (0-9) is
//   band i's gain, -96 to 24 dB, 0 at first. Bands at or above 0.45 of the
//   sample rate are left flat.
// Dynamics processor ('dcmp'): 0 threshold (-40 to 20 dB, -20), 1 headroom
//   (0.1 to 40 dB, 5), 2 expansion ratio (1 to 50, 2), 3 expansion threshold
//   (-120 to 0 dB, -100), 4 attack time (0.0001 to 0.2 s, 0.001), 5 release
//   time (0.01 to 3 s, 0.05), 6 master gain (-40 to 40 dB, 0). One level
//   detector for all channels (peak, attack and release); above the
//   threshold the output level approaches threshold + headroom; below the
//   expansion threshold the level falls by the ratio.
// Multiband compressor ('mcmp'): 0 pre-gain and 1 post-gain (-40 to 40 dB,
//   0), 2-4 crossovers (20 to 20000 Hz: 120, 700, 3000), 5-8 band thresholds
//   (-100 to 0 dB: -22, -32, -33, -36), 9-12 band headroom (0.1 to 30 dB: 5,
//   12, 5, 7.5), 13 attack time (0.001 to 0.2 s, 0.08), 14 release time
//   (0.001 to 0.5 s, 0.12), 15-18 band gains (-20 to 20 dB, 0). The bands
//   are split by subtracting low-passes, so with every band untouched the
//   four add up to the input exactly.
// Delay ('dely'): 0 wet/dry mix (0 to 100 %, 50), 1 delay time (0 to 2 s,
//   1), 2 feedback (-99.9 to 99.9 %, 50), 3 low-pass cutoff of the delayed
//   sound (10 to 22050 Hz, 15000; at most 0.45 of the sample rate).
//
// Threads: as EffectUnit.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/EffectUnit.h"

#include <array>

namespace plat {

class PLAT_AUDIO_EXPORT GraphicEQUnit : public EffectUnit
{
public:
    static constexpr int kBandCount = 10;
    static const std::array<double, kBandCount> kBandFrequencies;

    GraphicEQUnit(const UnitDescription &description, QString componentName);

protected:
    UnitStatus prepareEffect(double sampleRate, quint32 channels, quint32 maximumFrames) override;
    void process(float *const *channels, quint32 channelCount, quint32 frames) override;

private:
    std::array<dsp::Biquad, kBandCount> m_bands;
    std::array<float, kBandCount> m_applied {};
    std::array<bool, kBandCount> m_active {};
};

class PLAT_AUDIO_EXPORT DynamicsProcessorUnit : public EffectUnit
{
public:
    enum Param : UnitParameterId {
        kThreshold = 0,
        kHeadroom = 1,
        kExpansionRatio = 2,
        kExpansionThreshold = 3,
        kAttackTime = 4,
        kReleaseTime = 5,
        kMasterGain = 6,
    };
    DynamicsProcessorUnit(const UnitDescription &description, QString componentName);

protected:
    UnitStatus prepareEffect(double sampleRate, quint32 channels, quint32 maximumFrames) override;
    void process(float *const *channels, quint32 channelCount, quint32 frames) override;

private:
    double m_envelope = 0;
};

class PLAT_AUDIO_EXPORT MultibandCompressorUnit : public EffectUnit
{
public:
    static constexpr int kBandCount = 4;
    enum Param : UnitParameterId {
        kPreGain = 0,
        kPostGain = 1,
        kCrossover1 = 2,
        kThreshold1 = 5,
        kHeadroom1 = 9,
        kAttackTime = 13,
        kReleaseTime = 14,
        kBandGain1 = 15,
    };
    MultibandCompressorUnit(const UnitDescription &description, QString componentName);

protected:
    UnitStatus prepareEffect(double sampleRate, quint32 channels, quint32 maximumFrames) override;
    void process(float *const *channels, quint32 channelCount, quint32 frames) override;

private:
    std::array<dsp::Biquad, kBandCount - 1> m_splits;
    std::array<float, kBandCount - 1> m_appliedCrossovers {};
    std::array<double, kBandCount> m_envelopes {};
    std::vector<float> m_bandSamples; // kBandCount per frame and channel, sized at preparation
};

class PLAT_AUDIO_EXPORT DelayUnit : public EffectUnit
{
public:
    enum Param : UnitParameterId {
        kWetDryMix = 0,
        kDelayTime = 1,
        kFeedback = 2,
        kLowPassCutoff = 3,
    };
    static constexpr double kMaximumDelaySeconds = 2.0;
    DelayUnit(const UnitDescription &description, QString componentName);

protected:
    UnitStatus prepareEffect(double sampleRate, quint32 channels, quint32 maximumFrames) override;
    void process(float *const *channels, quint32 channelCount, quint32 frames) override;

private:
    std::vector<std::vector<float>> m_lines;
    std::vector<float> m_lowPassState;
    quint32 m_writeIndex = 0;
};

} // namespace plat
