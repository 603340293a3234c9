#include "Platform/Audio/Units/VarispeedUnit.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>

namespace plat {

VarispeedUnit::VarispeedUnit(const UnitDescription &description, QString componentName)
    : ProcessingUnit(description, std::move(componentName), 1, 1, AudioStreamFormat::canonical(44100, 2))
{}

VarispeedUnit::~VarispeedUnit()
{
    if (m_resampler)
        soxr_delete(m_resampler);
}

double VarispeedUnit::ioRatio(float rate) const
{
    return double(rate) * inputFormatForRender(0).sampleRate / outputFormatForRender(0).sampleRate;
}

UnitStatus VarispeedUnit::prepareToRender()
{
    releaseRenderResources();
    const AudioStreamFormat &in = inputFormatForRender(0);
    const AudioStreamFormat &out = outputFormatForRender(0);
    if (in.channelsPerFrame != out.channelsPerFrame)
        return kUnitErrorFormatNotSupported;
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_S, SOXR_FLOAT32_S);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, SOXR_VR);
    soxr_error_t error = nullptr;
    m_resampler = soxr_create(ioRatio(kMaximumRate), 1, in.channelsPerFrame, &error, &io, &quality, nullptr);
    if (error || !m_resampler) {
        releaseRenderResources();
        return kUnitErrorFormatNotSupported;
    }
    m_appliedRate = m_rate.load();
    error = soxr_set_io_ratio(m_resampler, ioRatio(m_appliedRate), 0);
    if (error) {
        releaseRenderResources();
        return kUnitErrorFormatNotSupported;
    }
    m_inputPointers.assign(in.channelsPerFrame, nullptr);
    m_emptyInput.assign(1, 0.0f);
    m_outputPointers.assign(out.channelsPerFrame, nullptr);
    if (!warmUp()) {
        releaseRenderResources();
        return kUnitErrorFormatNotSupported;
    }
    m_inputSampleTime = 0;
    m_pending = nullptr;
    m_pendingFrames = 0;
    m_pendingOffset = 0;
    return kUnitNoError;
}

// The resampler grows its buffers the first times it meets a large block:
// a few slices of silence of the largest size here keep that growth off the
// render thread. Their output is taken out again, so only the resampler's
// own delay (silence) stays behind.
bool VarispeedUnit::warmUp()
{
    const quint32 frames = maximumFramesPerSlice();
    const std::size_t channels = m_inputPointers.size();
    std::vector<float> silence(frames, 0.0f);
    std::vector<std::vector<float>> output(channels, std::vector<float>(std::size_t(frames) * 2, 0.0f));
    std::vector<const float *> in(channels, silence.data());
    std::vector<float *> out(channels);
    for (std::size_t c = 0; c < channels; ++c)
        out[c] = output[c].data();
    // At rates other than 1 as well: at exactly 1 the resampler takes a
    // shorter road and the buffers of the resampling stages stay small.
    const float rates[] = {0.98f, 1.02f, 0.999f, 1.001f};
    for (int round = 0; round < 4; ++round) {
        if (soxr_set_io_ratio(m_resampler, ioRatio(m_appliedRate * rates[round]), 0))
            return false;
        size_t offered = frames;
        for (int step = 0; step < 64 && offered > 0; ++step) {
            size_t consumed = 0, made = 0;
            for (std::size_t c = 0; c < channels; ++c)
                in[c] = silence.data() + (frames - offered);
            if (soxr_process(m_resampler, in.data(), offered, &consumed, out.data(), std::size_t(frames) * 2, &made))
                return false;
            offered -= consumed;
        }
    }
    if (soxr_set_io_ratio(m_resampler, ioRatio(m_appliedRate), 0))
        return false;
    // Take out what is ready without ending the stream.
    for (int step = 0; step < 64; ++step) {
        size_t consumed = 0, made = 0;
        for (std::size_t c = 0; c < channels; ++c)
            in[c] = silence.data();
        if (soxr_process(m_resampler, in.data(), 0, &consumed, out.data(), std::size_t(frames) * 2, &made))
            return false;
        if (made == 0)
            break;
    }
    return true;
}

void VarispeedUnit::releaseRenderResources()
{
    if (m_resampler)
        soxr_delete(m_resampler);
    m_resampler = nullptr;
    m_inputPointers.clear();
    m_outputPointers.clear();
    m_pending = nullptr;
    m_pendingFrames = 0;
}

// Hands `frames` frames of output over: first what the resampler can make
// from the input it holds, then from as much new input as the rest needs.
// Pulling only what is missing keeps the resampler's backlog (and so the
// latency) from growing.
UnitStatus VarispeedUnit::renderBus(UnitRenderFlags &, const UnitRenderTime &time, quint32, quint32 frames,
                                    AudioPlaneList &data)
{
    const float rate = m_rate.load(std::memory_order_relaxed);
    if (rate != m_appliedRate) {
        soxr_set_io_ratio(m_resampler, ioRatio(rate), kRateSlewFrames);
        m_appliedRate = rate;
    }
    const double inputPerOutput = ioRatio(rate);
    size_t produced = 0;
    for (int idleRounds = 0; produced < frames;) {
        quint32 offered = m_pendingFrames;
        if (offered == 0 && idleRounds > 0) {
            const auto wanted = quint32(std::ceil(double(frames - produced) * inputPerOutput));
            const quint32 chunk = std::clamp<quint32>(wanted, kMinimumPullFrames, maximumFramesPerSlice());
            const UnitStatus status = pullInput(0, UnitRenderTime {m_inputSampleTime, time.hostTime}, chunk, m_pending);
            if (status != kUnitNoError)
                return status;
            m_pendingFrames = offered = chunk;
            m_pendingOffset = 0;
            m_inputSampleTime += chunk;
        }
        for (quint32 c = 0; c < m_inputPointers.size(); ++c)
            m_inputPointers[c] = m_pending ? static_cast<const float *>((*m_pending)[c].data) + m_pendingOffset
                                           : m_emptyInput.data();
        for (quint32 c = 0; c < m_outputPointers.size(); ++c)
            m_outputPointers[c] = static_cast<float *>(data[c].data) + produced;
        size_t consumed = 0;
        size_t made = 0;
        if (soxr_process(m_resampler, m_inputPointers.data(), offered, &consumed, m_outputPointers.data(),
                         frames - produced, &made))
            return kUnitErrorFormatNotSupported;
        m_pendingOffset += quint32(consumed);
        m_pendingFrames -= quint32(consumed);
        produced += made;
        idleRounds = made == 0 ? idleRounds + 1 : 0;
        if (idleRounds == 16)
            return kUnitErrorCannotDoInCurrentContext;
    }
    return kUnitNoError;
}

UnitStatus VarispeedUnit::getParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float &value)
{
    if (id != kParamPlaybackRate)
        return kUnitErrorInvalidParameter;
    if (scope != UnitScope::Global)
        return kUnitErrorInvalidScope;
    if (element != 0)
        return kUnitErrorInvalidElement;
    value = m_rate.load();
    return kUnitNoError;
}

UnitStatus VarispeedUnit::setParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float value)
{
    if (id != kParamPlaybackRate)
        return kUnitErrorInvalidParameter;
    if (scope != UnitScope::Global)
        return kUnitErrorInvalidScope;
    if (element != 0)
        return kUnitErrorInvalidElement;
    if (!(value >= kMinimumRate && value <= kMaximumRate))
        return kUnitErrorInvalidPropertyValue;
    m_rate.store(value);
    return kUnitNoError;
}

} // namespace plat
