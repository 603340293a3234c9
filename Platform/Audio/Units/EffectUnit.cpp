#include "Platform/Audio/Units/EffectUnit.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace plat {

EffectUnit::EffectUnit(const UnitDescription &description, QString componentName, std::vector<Parameter> parameters)
    : ProcessingUnit(description, std::move(componentName), 1, 1, AudioStreamFormat::canonical(44100, 2))
    , m_parameters(std::move(parameters))
    , m_values(std::make_unique<std::atomic<float>[]>(m_parameters.size()))
{
    for (std::size_t i = 0; i < m_parameters.size(); ++i)
        m_values[i].store(m_parameters[i].info.defaultValue);
}

int EffectUnit::indexOf(UnitParameterId id) const
{
    for (std::size_t i = 0; i < m_parameters.size(); ++i) {
        if (m_parameters[i].id == id)
            return int(i);
    }
    return -1;
}

std::vector<UnitParameterId> EffectUnit::parameterList(UnitScope scope) const
{
    std::vector<UnitParameterId> ids;
    if (scope != UnitScope::Global)
        return ids;
    for (const Parameter &parameter : m_parameters)
        ids.push_back(parameter.id);
    return ids;
}

UnitStatus EffectUnit::parameterInfo(UnitParameterId id, UnitScope scope, UnitParameterInfo *info) const
{
    const int index = indexOf(id);
    if (scope != UnitScope::Global || index < 0)
        return kUnitErrorInvalidParameter;
    if (info)
        *info = m_parameters[std::size_t(index)].info;
    return kUnitNoError;
}

UnitStatus EffectUnit::getParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float &value)
{
    const int index = indexOf(id);
    if (scope != UnitScope::Global || element != 0 || index < 0)
        return kUnitErrorInvalidParameter;
    value = m_values[std::size_t(index)].load();
    return kUnitNoError;
}

UnitStatus EffectUnit::setParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float value)
{
    const int index = indexOf(id);
    if (scope != UnitScope::Global || element != 0 || index < 0)
        return kUnitErrorInvalidParameter;
    if (std::isnan(value))
        return kUnitErrorInvalidPropertyValue;
    const UnitParameterInfo &info = m_parameters[std::size_t(index)].info;
    m_values[std::size_t(index)].store(std::clamp(value, info.minValue, info.maxValue));
    return kUnitNoError;
}

UnitStatus EffectUnit::prepareToRender()
{
    const AudioStreamFormat &input = inputFormatForRender(0);
    const AudioStreamFormat &output = outputFormatForRender(0);
    if (input.sampleRate != output.sampleRate || input.channelsPerFrame != output.channelsPerFrame)
        return kUnitErrorFormatNotSupported;
    m_sampleRate = output.sampleRate;
    m_channelPointers.assign(output.channelsPerFrame, nullptr);
    return prepareEffect(output.sampleRate, output.channelsPerFrame, maximumFramesPerSlice());
}

UnitStatus EffectUnit::renderBus(UnitRenderFlags &, const UnitRenderTime &time, quint32, quint32 frames,
                                 AudioPlaneList &data)
{
    if (const UnitStatus status = pullInputInto(0, time, frames, data); status != kUnitNoError)
        return status;
    const quint32 channels = std::min<quint32>(data.count(), quint32(m_channelPointers.size()));
    for (quint32 c = 0; c < channels; ++c)
        m_channelPointers[c] = static_cast<float *>(data[c].data);
    process(m_channelPointers.data(), channels, frames);
    return kUnitNoError;
}

namespace dsp {

void Biquad::setPeaking(double sampleRate, double frequency, double q, double gainDb)
{
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2 * std::numbers::pi * frequency / sampleRate;
    const double alpha = std::sin(w0) / (2 * q);
    const double a0 = 1 + alpha / a;
    b0 = (1 + alpha * a) / a0;
    b1 = -2 * std::cos(w0) / a0;
    b2 = (1 - alpha * a) / a0;
    a1 = b1;
    a2 = (1 - alpha / a) / a0;
}

void Biquad::setLowPass(double sampleRate, double frequency, double q)
{
    const double w0 = 2 * std::numbers::pi * frequency / sampleRate;
    const double alpha = std::sin(w0) / (2 * q);
    const double cosw = std::cos(w0);
    const double a0 = 1 + alpha;
    b0 = (1 - cosw) / 2 / a0;
    b1 = (1 - cosw) / a0;
    b2 = b0;
    a1 = -2 * cosw / a0;
    a2 = (1 - alpha) / a0;
}

double gainToDb(double gain) { return 20.0 * std::log10(std::max(gain, 1e-10)); }

double timeCoefficient(double sampleRate, double seconds)
{
    return seconds <= 0 ? 0.0 : std::exp(-1.0 / (seconds * sampleRate));
}

double compressorGainDb(double levelDb, double threshold, double headroom, double expansionThreshold,
                        double expansionRatio)
{
    if (levelDb > threshold) {
        const double over = levelDb - threshold;
        const double out = threshold + headroom * over / (headroom + over);
        return out - levelDb;
    }
    if (levelDb < expansionThreshold && expansionRatio > 1) {
        const double under = expansionThreshold - levelDb;
        return -under * (expansionRatio - 1);
    }
    return 0;
}

} // namespace dsp

} // namespace plat
