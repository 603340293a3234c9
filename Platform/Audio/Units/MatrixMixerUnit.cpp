#include "Platform/Audio/Units/MatrixMixerUnit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

using ConfigLock = std::lock_guard<std::recursive_mutex>;

constexpr quint32 kMaxChannels = ProcessingUnit::kMaximumChannels;

float decibels(double power, double floorDecibels)
{
    if (!(power > 0))
        return float(floorDecibels);
    return float(std::max(10.0 * std::log10(power), floorDecibels));
}

} // namespace

MatrixMixerUnit::MatrixMixerUnit(const UnitDescription &description, QString componentName)
    : ProcessingUnit(description, std::move(componentName), 1, 1, AudioStreamFormat::canonical(44100, 2))
{
    for (auto &enable : m_inputEnables)
        enable.store(1.0f);
    for (auto &enable : m_outputEnables)
        enable.store(1.0f);
    for (auto &level : m_preAveragePower)
        level.store(kSilenceDecibels);
    for (auto &level : m_prePeak)
        level.store(kSilenceDecibels);
    for (auto &level : m_postAveragePower)
        level.store(kSilenceDecibels);
    for (auto &level : m_postPeak)
        level.store(kSilenceDecibels);
}

quint32 MatrixMixerUnit::channelCount(UnitScope scope, const AudioStreamFormat *changed, quint32 changedElement) const
{
    quint32 total = 0;
    const quint32 buses = elementCount(scope);
    for (quint32 bus = 0; bus < buses; ++bus) {
        const AudioStreamFormat format = (changed && bus == changedElement) ? *changed : streamFormat(scope, bus);
        total += format.channelsPerFrame;
    }
    return total;
}

quint32 MatrixMixerUnit::inputChannelCount() const
{
    ConfigLock lock(configurationMutex());
    return channelCount(UnitScope::Input, nullptr, 0);
}

quint32 MatrixMixerUnit::outputChannelCount() const
{
    ConfigLock lock(configurationMutex());
    return channelCount(UnitScope::Output, nullptr, 0);
}

UnitStatus MatrixMixerUnit::validateStreamFormat(UnitScope scope, quint32 element,
                                                 const AudioStreamFormat &format) const
{
    if (const UnitStatus status = ProcessingUnit::validateStreamFormat(scope, element, format); status != kUnitNoError)
        return status;
    if (channelCount(scope, &format, element) > kMaxChannels)
        return kUnitErrorFormatNotSupported;
    return kUnitNoError;
}

UnitStatus MatrixMixerUnit::prepareToRender()
{
    const quint32 inputs = channelCount(UnitScope::Input, nullptr, 0);
    const quint32 outputs = channelCount(UnitScope::Output, nullptr, 0);
    const quint32 outputBuses = elementCount(UnitScope::Output);
    if (inputs > kMaxChannels || outputs > kMaxChannels || elementCount(UnitScope::Input) > kMaxBuses
        || outputBuses > kMaxBuses)
        return kUnitErrorFormatNotSupported;
    double rate = 0;
    for (UnitScope scope : {UnitScope::Input, UnitScope::Output}) {
        for (quint32 bus = 0; bus < elementCount(scope); ++bus) {
            const double busRate = scope == UnitScope::Input ? inputFormatForRender(bus).sampleRate
                                                             : outputFormatForRender(bus).sampleRate;
            if (rate != 0 && busRate != rate)
                return kUnitErrorFormatNotSupported;
            rate = busRate;
        }
    }
    m_inputChannels.assign(inputs, nullptr);
    m_outputBusFirstChannel.assign(outputBuses, 0);
    quint32 first = 0;
    for (quint32 bus = 0; bus < outputBuses; ++bus) {
        m_outputBusFirstChannel[bus] = first;
        first += outputFormatForRender(bus).channelsPerFrame;
    }
    m_outputBusServed.assign(outputBuses, false);
    m_pulled = false;
    return kUnitNoError;
}

void MatrixMixerUnit::releaseRenderResources()
{
    m_inputChannels.clear();
    m_outputBusFirstChannel.clear();
    m_outputBusServed.clear();
    m_pulled = false;
}

void MatrixMixerUnit::meter(const float *samples, quint32 frames, std::atomic<float> &averagePower,
                            std::atomic<float> &peak)
{
    double sumOfSquares = 0;
    float largest = 0;
    for (quint32 i = 0; i < frames; ++i) {
        sumOfSquares += double(samples[i]) * samples[i];
        largest = std::max(largest, std::fabs(samples[i]));
    }
    averagePower.store(decibels(frames ? sumOfSquares / frames : 0, kSilenceDecibels), std::memory_order_relaxed);
    peak.store(decibels(double(largest) * largest, kSilenceDecibels), std::memory_order_relaxed);
}

void MatrixMixerUnit::pullInputs(const UnitRenderTime &time, quint32 frames)
{
    const bool metering = m_metering.load(std::memory_order_relaxed);
    quint32 channel = 0;
    const quint32 buses = quint32(std::min<size_t>(elementCount(UnitScope::Input), kMaxBuses));
    for (quint32 bus = 0; bus < buses; ++bus) {
        const quint32 channels = inputFormatForRender(bus).channelsPerFrame;
        AudioPlaneList *list = nullptr;
        const bool enabled = m_inputEnables[bus].load(std::memory_order_relaxed) != 0.0f;
        const bool pulled = enabled && hasInputSource(bus) && pullInput(bus, time, frames, list) == kUnitNoError;
        for (quint32 c = 0; c < channels && channel < m_inputChannels.size(); ++c, ++channel) {
            const float *samples = (pulled && c < list->count()) ? static_cast<const float *>((*list)[c].data)
                                                                 : nullptr;
            m_inputChannels[channel] = samples;
            if (metering && samples)
                meter(samples, frames, m_preAveragePower[channel], m_prePeak[channel]);
        }
    }
}

void MatrixMixerUnit::mixChannel(quint32 outputChannel, quint32 frames, float *destination)
{
    std::memset(destination, 0, sizeof(float) * frames);
    for (quint32 input = 0; input < m_inputChannels.size(); ++input) {
        const float *samples = m_inputChannels[input];
        if (!samples)
            continue;
        const float gain = m_crosspoints[input * kMaxChannels + outputChannel].load(std::memory_order_relaxed)
                           * m_inputVolumes[input].load(std::memory_order_relaxed);
        if (gain == 0.0f)
            continue;
        for (quint32 i = 0; i < frames; ++i)
            destination[i] += gain * samples[i];
    }
    const float outputGain = m_outputVolumes[outputChannel].load(std::memory_order_relaxed)
                             * m_masterVolume.load(std::memory_order_relaxed);
    for (quint32 i = 0; i < frames; ++i)
        destination[i] *= outputGain;
}

UnitStatus MatrixMixerUnit::renderBus(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus,
                                      quint32 frames, AudioPlaneList &data)
{
    const bool newCycle = !m_pulled || m_outputBusServed[outputBus] || time.sampleTime != m_pulledSampleTime
                          || frames != m_pulledFrames;
    if (newCycle) {
        pullInputs(time, frames);
        m_pulled = true;
        m_pulledSampleTime = time.sampleTime;
        m_pulledFrames = frames;
        std::fill(m_outputBusServed.begin(), m_outputBusServed.end(), false);
    }
    m_outputBusServed[outputBus] = true;

    const bool enabled = m_outputEnables[outputBus].load(std::memory_order_relaxed) != 0.0f;
    const bool metering = m_metering.load(std::memory_order_relaxed);
    const quint32 first = m_outputBusFirstChannel[outputBus];
    for (quint32 c = 0; c < data.count(); ++c) {
        auto *destination = static_cast<float *>(data[c].data);
        if (!enabled) {
            std::memset(destination, 0, sizeof(float) * frames);
            continue;
        }
        mixChannel(first + c, frames, destination);
        if (metering)
            meter(destination, frames, m_postAveragePower[first + c], m_postPeak[first + c]);
    }
    if (!enabled)
        flags |= kUnitRenderOutputIsSilence;
    return kUnitNoError;
}

// --- parameters ---------------------------------------------------------------

std::atomic<float> *MatrixMixerUnit::gainFor(UnitScope scope, quint32 element, quint32 inputs, quint32 outputs)
{
    switch (scope) {
    case UnitScope::Global: {
        if (element == kMasterVolumeElement)
            return &m_masterVolume;
        const quint32 input = element >> 16;
        const quint32 output = element & 0xFFFF;
        if (input == 0xFFFF)
            return output < outputs ? &m_outputVolumes[output] : nullptr;
        if (output == 0xFFFF)
            return input < inputs ? &m_inputVolumes[input] : nullptr;
        if (input < inputs && output < outputs)
            return &m_crosspoints[input * kMaxChannels + output];
        return nullptr;
    }
    case UnitScope::Input: return element < inputs ? &m_inputVolumes[element] : nullptr;
    case UnitScope::Output: return element < outputs ? &m_outputVolumes[element] : nullptr;
    }
    return nullptr;
}

std::atomic<float> *MatrixMixerUnit::levelFor(UnitParameterId id, UnitScope scope, quint32 element, quint32 inputs,
                                              quint32 outputs)
{
    if ((id == kParamPreAveragePower || id == kParamPrePeakLevel) && scope == UnitScope::Input && element < inputs)
        return id == kParamPreAveragePower ? &m_preAveragePower[element] : &m_prePeak[element];
    if ((id == kParamPostAveragePower || id == kParamPostPeakLevel) && scope == UnitScope::Output && element < outputs)
        return id == kParamPostAveragePower ? &m_postAveragePower[element] : &m_postPeak[element];
    return nullptr;
}

UnitStatus MatrixMixerUnit::getParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float &value)
{
    ConfigLock lock(configurationMutex());
    const quint32 inputs = std::min(channelCount(UnitScope::Input, nullptr, 0), kMaxChannels);
    const quint32 outputs = std::min(channelCount(UnitScope::Output, nullptr, 0), kMaxChannels);
    std::atomic<float> *slot = nullptr;
    if (id == kParamVolume) {
        slot = gainFor(scope, element, inputs, outputs);
    } else if (id == kParamEnable) {
        if (scope == UnitScope::Global)
            return kUnitErrorInvalidScope;
        if (element >= elementCount(scope) || element >= kMaxBuses)
            return kUnitErrorInvalidElement;
        slot = scope == UnitScope::Input ? &m_inputEnables[element] : &m_outputEnables[element];
    } else if (id == kParamPreAveragePower || id == kParamPrePeakLevel || id == kParamPostAveragePower
               || id == kParamPostPeakLevel) {
        slot = levelFor(id, scope, element, inputs, outputs);
    } else {
        return kUnitErrorInvalidParameter;
    }
    if (!slot)
        return kUnitErrorInvalidElement;
    value = slot->load(std::memory_order_relaxed);
    return kUnitNoError;
}

UnitStatus MatrixMixerUnit::setParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float value)
{
    if (!std::isfinite(value))
        return kUnitErrorBadParameter;
    ConfigLock lock(configurationMutex());
    const quint32 inputs = std::min(channelCount(UnitScope::Input, nullptr, 0), kMaxChannels);
    const quint32 outputs = std::min(channelCount(UnitScope::Output, nullptr, 0), kMaxChannels);
    std::atomic<float> *slot = nullptr;
    if (id == kParamVolume) {
        slot = gainFor(scope, element, inputs, outputs);
    } else if (id == kParamEnable) {
        if (scope == UnitScope::Global)
            return kUnitErrorInvalidScope;
        if (element >= elementCount(scope) || element >= kMaxBuses)
            return kUnitErrorInvalidElement;
        slot = scope == UnitScope::Input ? &m_inputEnables[element] : &m_outputEnables[element];
        value = value != 0.0f ? 1.0f : 0.0f;
    } else if (id == kParamPreAveragePower || id == kParamPrePeakLevel || id == kParamPostAveragePower
               || id == kParamPostPeakLevel) {
        return levelFor(id, scope, element, inputs, outputs) ? kUnitErrorPropertyNotWritable : kUnitErrorInvalidElement;
    } else {
        return kUnitErrorInvalidParameter;
    }
    if (!slot)
        return kUnitErrorInvalidElement;
    slot->store(value, std::memory_order_relaxed);
    return kUnitNoError;
}

// --- properties ---------------------------------------------------------------

UnitStatus MatrixMixerUnit::customPropertyInfo(UnitPropertyId id, UnitScope scope, quint32, quint32 *dataSize,
                                               bool *writable)
{
    if (scope != UnitScope::Global)
        return id == kUnitPropertyMatrixLevels || id == kUnitPropertyMatrixDimensions || id == kUnitPropertyMeteringMode
                   ? kUnitErrorInvalidScope
                   : kUnitErrorInvalidProperty;
    quint32 size = 0;
    bool canWrite = false;
    switch (id) {
    case kUnitPropertyMatrixDimensions: size = 2 * sizeof(quint32); break;
    case kUnitPropertyMatrixLevels: {
        const quint32 inputs = std::min(channelCount(UnitScope::Input, nullptr, 0), kMaxChannels);
        const quint32 outputs = std::min(channelCount(UnitScope::Output, nullptr, 0), kMaxChannels);
        size = (inputs + 1) * (outputs + 1) * quint32(sizeof(float));
        break;
    }
    case kUnitPropertyMeteringMode:
        size = sizeof(quint32);
        canWrite = true;
        break;
    default: return kUnitErrorInvalidProperty;
    }
    if (dataSize)
        *dataSize = size;
    if (writable)
        *writable = canWrite;
    return kUnitNoError;
}

UnitStatus MatrixMixerUnit::getCustomProperty(UnitPropertyId id, UnitScope scope, quint32 element, void *data,
                                              quint32 *ioDataSize)
{
    quint32 size = 0;
    if (const UnitStatus status = customPropertyInfo(id, scope, element, &size, nullptr); status != kUnitNoError)
        return status;
    if (!data || !ioDataSize)
        return kUnitErrorBadParameter;
    if (id == kUnitPropertyMatrixLevels) {
        const quint32 inputs = std::min(channelCount(UnitScope::Input, nullptr, 0), kMaxChannels);
        const quint32 outputs = std::min(channelCount(UnitScope::Output, nullptr, 0), kMaxChannels);
        const quint32 count = std::min(*ioDataSize / quint32(sizeof(float)), (inputs + 1) * (outputs + 1));
        auto *levels = static_cast<float *>(data);
        for (quint32 index = 0; index < count; ++index) {
            const quint32 row = index / (outputs + 1);
            const quint32 column = index % (outputs + 1);
            float value;
            if (row < inputs)
                value = column < outputs ? m_crosspoints[row * kMaxChannels + column].load()
                                         : m_inputVolumes[row].load();
            else
                value = column < outputs ? m_outputVolumes[column].load() : m_masterVolume.load();
            levels[index] = value;
        }
        *ioDataSize = count * quint32(sizeof(float));
        return kUnitNoError;
    }
    if (*ioDataSize < size)
        return kUnitErrorBadParameter;
    if (id == kUnitPropertyMatrixDimensions) {
        const quint32 dimensions[2] = {channelCount(UnitScope::Input, nullptr, 0),
                                       channelCount(UnitScope::Output, nullptr, 0)};
        std::memcpy(data, dimensions, sizeof(dimensions));
    } else {
        const quint32 mode = m_metering.load() ? 1 : 0;
        std::memcpy(data, &mode, sizeof(mode));
    }
    *ioDataSize = size;
    return kUnitNoError;
}

UnitStatus MatrixMixerUnit::setCustomProperty(UnitPropertyId id, UnitScope scope, quint32 element, const void *data,
                                              quint32 dataSize)
{
    bool writable = false;
    if (const UnitStatus status = customPropertyInfo(id, scope, element, nullptr, &writable); status != kUnitNoError)
        return status;
    if (!writable)
        return kUnitErrorPropertyNotWritable;
    quint32 mode = 0;
    if (!data || dataSize != sizeof(mode))
        return kUnitErrorBadParameter;
    std::memcpy(&mode, data, sizeof(mode));
    m_metering.store(mode != 0);
    return kUnitNoError;
}

} // namespace plat
