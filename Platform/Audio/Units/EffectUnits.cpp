#include "Platform/Audio/Units/EffectUnits.h"

#include <algorithm>
#include <cmath>

namespace plat {

namespace {

EffectUnit::Parameter param(UnitParameterId id, const char *name, const char *unit, float minimum, float maximum,
                            float value)
{
    return {id, {QString::fromLatin1(name), QString::fromLatin1(unit), minimum, maximum, value}};
}

constexpr double kOctaveQ = 1.414;
constexpr double kButterworthQ = 0.7071;

std::vector<EffectUnit::Parameter> graphicEQParameters()
{
    std::vector<EffectUnit::Parameter> parameters;
    for (int band = 0; band < GraphicEQUnit::kBandCount; ++band) {
        const double frequency = GraphicEQUnit::kBandFrequencies[std::size_t(band)];
        const QString name = frequency >= 1000 ? QStringLiteral("%1 kHz").arg(frequency / 1000)
                                               : QStringLiteral("%1 Hz").arg(frequency);
        parameters.push_back({UnitParameterId(band), {name, QStringLiteral("dB"), -96.0f, 24.0f, 0.0f}});
    }
    return parameters;
}

} // namespace

// --- graphic equaliser ---------------------------------------------------------

const std::array<double, GraphicEQUnit::kBandCount> GraphicEQUnit::kBandFrequencies = {32,   64,   125,  250,  500,
                                                                                       1000, 2000, 4000, 8000, 16000};

GraphicEQUnit::GraphicEQUnit(const UnitDescription &description, QString componentName)
    : EffectUnit(description, std::move(componentName), graphicEQParameters())
{}

UnitStatus GraphicEQUnit::prepareEffect(double, quint32 channels, quint32)
{
    for (auto &band : m_bands)
        band.resize(channels);
    m_applied.fill(std::nanf(""));
    m_active.fill(false);
    return kUnitNoError;
}

void GraphicEQUnit::process(float *const *channels, quint32 channelCount, quint32 frames)
{
    for (int band = 0; band < kBandCount; ++band) {
        const float gain = parameterAt(std::size_t(band));
        if (gain != m_applied[std::size_t(band)]) {
            m_applied[std::size_t(band)] = gain;
            const double frequency = kBandFrequencies[std::size_t(band)];
            m_active[std::size_t(band)] = gain != 0 && frequency < 0.45 * sampleRate();
            if (m_active[std::size_t(band)])
                m_bands[std::size_t(band)].setPeaking(sampleRate(), frequency, kOctaveQ, gain);
        }
    }
    for (int band = 0; band < kBandCount; ++band) {
        if (!m_active[std::size_t(band)])
            continue;
        dsp::Biquad &filter = m_bands[std::size_t(band)];
        for (quint32 c = 0; c < channelCount; ++c) {
            float *samples = channels[c];
            for (quint32 i = 0; i < frames; ++i)
                samples[i] = filter.step(c, samples[i]);
        }
    }
}

// --- dynamics processor ----------------------------------------------------------

DynamicsProcessorUnit::DynamicsProcessorUnit(const UnitDescription &description, QString componentName)
    : EffectUnit(description, std::move(componentName),
                 {
                     param(kThreshold, "Threshold", "dB", -40, 20, -20),
                     param(kHeadroom, "Headroom", "dB", 0.1f, 40, 5),
                     param(kExpansionRatio, "Expansion Ratio", "", 1, 50, 2),
                     param(kExpansionThreshold, "Expansion Threshold", "dB", -120, 0, -100),
                     param(kAttackTime, "Attack Time", "s", 0.0001f, 0.2f, 0.001f),
                     param(kReleaseTime, "Release Time", "s", 0.01f, 3, 0.05f),
                     param(kMasterGain, "Master Gain", "dB", -40, 40, 0),
                 })
{}

UnitStatus DynamicsProcessorUnit::prepareEffect(double, quint32, quint32)
{
    m_envelope = 0;
    return kUnitNoError;
}

void DynamicsProcessorUnit::process(float *const *channels, quint32 channelCount, quint32 frames)
{
    const double threshold = parameterAt(kThreshold);
    const double headroom = parameterAt(kHeadroom);
    const double ratio = parameterAt(kExpansionRatio);
    const double expansionThreshold = parameterAt(kExpansionThreshold);
    const double attack = dsp::timeCoefficient(sampleRate(), parameterAt(kAttackTime));
    const double release = dsp::timeCoefficient(sampleRate(), parameterAt(kReleaseTime));
    const double master = parameterAt(kMasterGain);
    for (quint32 i = 0; i < frames; ++i) {
        double peak = 0;
        for (quint32 c = 0; c < channelCount; ++c)
            peak = std::max(peak, double(std::fabs(channels[c][i])));
        const double coefficient = peak > m_envelope ? attack : release;
        m_envelope = peak + coefficient * (m_envelope - peak);
        const double gainDb = dsp::compressorGainDb(dsp::gainToDb(m_envelope), threshold, headroom, expansionThreshold,
                                                    ratio)
                              + master;
        const float gain = float(dsp::dbToGain(gainDb));
        for (quint32 c = 0; c < channelCount; ++c)
            channels[c][i] *= gain;
    }
}

// --- multiband compressor --------------------------------------------------------

MultibandCompressorUnit::MultibandCompressorUnit(const UnitDescription &description, QString componentName)
    : EffectUnit(description, std::move(componentName),
                 {
                     param(kPreGain, "Pre-Gain", "dB", -40, 40, 0),
                     param(kPostGain, "Post-Gain", "dB", -40, 40, 0),
                     param(kCrossover1, "Crossover 1", "Hz", 20, 20000, 120),
                     param(kCrossover1 + 1, "Crossover 2", "Hz", 20, 20000, 700),
                     param(kCrossover1 + 2, "Crossover 3", "Hz", 20, 20000, 3000),
                     param(kThreshold1, "Threshold 1", "dB", -100, 0, -22),
                     param(kThreshold1 + 1, "Threshold 2", "dB", -100, 0, -32),
                     param(kThreshold1 + 2, "Threshold 3", "dB", -100, 0, -33),
                     param(kThreshold1 + 3, "Threshold 4", "dB", -100, 0, -36),
                     param(kHeadroom1, "Headroom 1", "dB", 0.1f, 30, 5),
                     param(kHeadroom1 + 1, "Headroom 2", "dB", 0.1f, 30, 12),
                     param(kHeadroom1 + 2, "Headroom 3", "dB", 0.1f, 30, 5),
                     param(kHeadroom1 + 3, "Headroom 4", "dB", 0.1f, 30, 7.5f),
                     param(kAttackTime, "Attack Time", "s", 0.001f, 0.2f, 0.08f),
                     param(kReleaseTime, "Release Time", "s", 0.001f, 0.5f, 0.12f),
                     param(kBandGain1, "Gain 1", "dB", -20, 20, 0),
                     param(kBandGain1 + 1, "Gain 2", "dB", -20, 20, 0),
                     param(kBandGain1 + 2, "Gain 3", "dB", -20, 20, 0),
                     param(kBandGain1 + 3, "Gain 4", "dB", -20, 20, 0),
                 })
{}

UnitStatus MultibandCompressorUnit::prepareEffect(double, quint32 channels, quint32 maximumFrames)
{
    for (auto &split : m_splits)
        split.resize(channels);
    m_appliedCrossovers.fill(0);
    m_envelopes.fill(0);
    m_bandSamples.assign(std::size_t(kBandCount) * channels * maximumFrames, 0.0f);
    return kUnitNoError;
}

void MultibandCompressorUnit::process(float *const *channels, quint32 channelCount, quint32 frames)
{
    for (int i = 0; i < kBandCount - 1; ++i) {
        const float crossover = std::min<float>(parameterAt(std::size_t(kCrossover1) + std::size_t(i)),
                                                float(0.45 * sampleRate()));
        if (crossover != m_appliedCrossovers[std::size_t(i)]) {
            m_appliedCrossovers[std::size_t(i)] = crossover;
            m_splits[std::size_t(i)].setLowPass(sampleRate(), crossover, kButterworthQ);
        }
    }
    const float preGain = float(dsp::dbToGain(parameterAt(kPreGain)));
    const float postGain = float(dsp::dbToGain(parameterAt(kPostGain)));
    const double attack = dsp::timeCoefficient(sampleRate(), parameterAt(kAttackTime));
    const double release = dsp::timeCoefficient(sampleRate(), parameterAt(kReleaseTime));
    // Split every channel into the four bands.
    const std::size_t stride = std::size_t(kBandCount) * channelCount;
    for (quint32 i = 0; i < frames; ++i) {
        for (quint32 c = 0; c < channelCount; ++c) {
            float rest = channels[c][i] * preGain;
            float *bands = &m_bandSamples[i * stride + std::size_t(c) * kBandCount];
            for (int b = 0; b < kBandCount - 1; ++b) {
                const float low = m_splits[std::size_t(b)].step(c, rest);
                bands[b] = low;
                rest -= low;
            }
            bands[kBandCount - 1] = rest;
        }
    }
    // Compress every band with its own detector, then add them up.
    std::array<double, kBandCount> threshold {}, headroom {}, bandGain {};
    for (int b = 0; b < kBandCount; ++b) {
        threshold[std::size_t(b)] = parameterAt(std::size_t(kThreshold1) + std::size_t(b));
        headroom[std::size_t(b)] = parameterAt(std::size_t(kHeadroom1) + std::size_t(b));
        bandGain[std::size_t(b)] = parameterAt(std::size_t(kBandGain1) + std::size_t(b));
    }
    for (quint32 i = 0; i < frames; ++i) {
        std::array<float, kBandCount> gains {};
        for (int b = 0; b < kBandCount; ++b) {
            double peak = 0;
            for (quint32 c = 0; c < channelCount; ++c)
                peak = std::max(
                    peak, double(std::fabs(m_bandSamples[i * stride + std::size_t(c) * kBandCount + std::size_t(b)])));
            double &envelope = m_envelopes[std::size_t(b)];
            envelope = peak + (peak > envelope ? attack : release) * (envelope - peak);
            const double gainDb = dsp::compressorGainDb(dsp::gainToDb(envelope), threshold[std::size_t(b)],
                                                        headroom[std::size_t(b)], -200, 1)
                                  + bandGain[std::size_t(b)];
            gains[std::size_t(b)] = float(dsp::dbToGain(gainDb));
        }
        for (quint32 c = 0; c < channelCount; ++c) {
            const float *bands = &m_bandSamples[i * stride + std::size_t(c) * kBandCount];
            float sum = 0;
            for (int b = 0; b < kBandCount; ++b)
                sum += bands[b] * gains[std::size_t(b)];
            channels[c][i] = sum * postGain;
        }
    }
}

// --- delay -------------------------------------------------------------------------

DelayUnit::DelayUnit(const UnitDescription &description, QString componentName)
    : EffectUnit(description, std::move(componentName),
                 {
                     param(kWetDryMix, "Dry/Wet Mix", "%", 0, 100, 50),
                     param(kDelayTime, "Delay Time", "s", 0, 2, 1),
                     param(kFeedback, "Feedback", "%", -99.9f, 99.9f, 50),
                     param(kLowPassCutoff, "Low-Pass Cutoff", "Hz", 10, 22050, 15000),
                 })
{}

UnitStatus DelayUnit::prepareEffect(double sampleRate, quint32 channels, quint32)
{
    const auto length = std::size_t(std::ceil(kMaximumDelaySeconds * sampleRate)) + 1;
    m_lines.assign(channels, std::vector<float>(length, 0.0f));
    m_lowPassState.assign(channels, 0.0f);
    m_writeIndex = 0;
    return kUnitNoError;
}

void DelayUnit::process(float *const *channels, quint32 channelCount, quint32 frames)
{
    if (m_lines.empty())
        return;
    const auto length = quint32(m_lines[0].size());
    const float wet = parameterAt(kWetDryMix) / 100.0f;
    const auto delay = std::min<quint32>(quint32(std::lround(parameterAt(kDelayTime) * sampleRate())), length - 1);
    const float feedback = parameterAt(kFeedback) / 100.0f;
    const double cutoff = std::min(double(parameterAt(kLowPassCutoff)), 0.45 * sampleRate());
    const auto smoothing = float(std::exp(-2.0 * 3.141592653589793 * cutoff / sampleRate()));
    quint32 write = m_writeIndex;
    for (quint32 c = 0; c < channelCount && c < m_lines.size(); ++c) {
        std::vector<float> &line = m_lines[c];
        float &state = m_lowPassState[c];
        write = m_writeIndex;
        for (quint32 i = 0; i < frames; ++i) {
            const quint32 read = (write + length - delay) % length;
            const float delayed = delay == 0 ? channels[c][i] : line[read];
            state = delayed + smoothing * (state - delayed);
            const float dry = channels[c][i];
            line[write] = dry + state * feedback;
            channels[c][i] = dry * (1 - wet) + state * wet;
            write = (write + 1) % length;
        }
    }
    m_writeIndex = write;
}

} // namespace plat
