#include "Platform/Audio/Units/TimePitchUnit.h"

#include <rubberband/RubberBandStretcher.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

constexpr quint32 kProcessFrames = 1024;
// The fewest frames one pull hands the stretcher: when it asks for none (as
// after a rate change) it still gets a run, never a single frame, so a slice
// takes a bounded number of pulls.
constexpr quint32 kTimePitchMinimumPullFrames = 64;

double pitchScale(float cents) { return std::pow(2.0, double(cents) / 1200.0); }

} // namespace

TimePitchUnit::TimePitchUnit(const UnitDescription &description, QString componentName)
    : ProcessingUnit(description, std::move(componentName), 1, 1, AudioStreamFormat::canonical(44100, 2))
{}

TimePitchUnit::~TimePitchUnit() = default;

UnitStatus TimePitchUnit::prepareToRender()
{
    releaseRenderResources();
    const AudioStreamFormat &in = inputFormatForRender(0);
    const AudioStreamFormat &out = outputFormatForRender(0);
    if (in.channelsPerFrame != out.channelsPerFrame || in.sampleRate != out.sampleRate)
        return kUnitErrorFormatNotSupported;
    using Stretcher = RubberBand::RubberBandStretcher;
    m_appliedRate = m_rate.load();
    m_appliedPitchCents = m_pitchCents.load();
    m_stretcher = std::make_unique<Stretcher>(size_t(std::lround(in.sampleRate)), in.channelsPerFrame,
                                              Stretcher::OptionProcessRealTime | Stretcher::OptionThreadingNever
                                                  | Stretcher::OptionPitchHighConsistency,
                                              1.0 / m_appliedRate, pitchScale(m_appliedPitchCents));
    m_processFrames = std::min(kProcessFrames, maximumFramesPerSlice());
    m_stretcher->setMaxProcessSize(m_processFrames);
    warmStretcherForChanges(in.channelsPerFrame);
    m_inputPointers.assign(in.channelsPerFrame, nullptr);
    m_outputPointers.assign(out.channelsPerFrame, nullptr);
    m_inputSampleTime = 0;
    return kUnitNoError;
}

// The stretcher grows its output buffers when a ratio and pitch first need
// them, and its resampler grows its phase tables when a pitch ratio first
// needs more phases (at most the resampler's largest rational denominator).
// Walking it here through the extremes of both, with some audio for the
// resampler, leaves nothing to allocate when the render thread changes them.
void TimePitchUnit::warmStretcherForChanges(quint32 channels)
{
    for (const float rate : {kMinimumRate, 0.125f, 0.5f, 1.0f, 2.0f, 8.0f, kMaximumRate}) {
        for (const float cents : {kMinimumPitchCents, -1200.0f, 0.0f, 1200.0f, kMaximumPitchCents}) {
            m_stretcher->setTimeRatio(1.0 / rate);
            m_stretcher->setPitchScale(pitchScale(cents));
        }
    }
    std::vector<float> silence(m_processFrames, 0.0f);
    std::vector<float> scratch(size_t(m_processFrames) * 8, 0.0f);
    std::vector<const float *> input(channels, silence.data());
    std::vector<float *> output(channels, scratch.data());
    m_stretcher->setTimeRatio(1.0);
    for (const double denominator : {48000.0, 96000.0, 192000.0}) {
        for (const double scale : {denominator / (denominator - 1), (denominator - 1) / (denominator - 2),
                                   (denominator - 1) / denominator, (denominator - 2) / (denominator - 1)}) {
            m_stretcher->setPitchScale(scale);
            for (int block = 0; block < 4; ++block) {
                m_stretcher->process(input.data(), m_processFrames, false);
                while (m_stretcher->available() > 0)
                    m_stretcher->retrieve(output.data(),
                                          std::min<size_t>(size_t(m_stretcher->available()), scratch.size()));
            }
        }
    }
    m_stretcher->reset();
    m_stretcher->setTimeRatio(1.0 / m_appliedRate);
    m_stretcher->setPitchScale(pitchScale(m_appliedPitchCents));
}

void TimePitchUnit::releaseRenderResources()
{
    m_stretcher.reset();
    m_inputPointers.clear();
    m_outputPointers.clear();
}

void TimePitchUnit::applyParameters()
{
    const float rate = m_rate.load(std::memory_order_relaxed);
    if (rate != m_appliedRate) {
        m_stretcher->setTimeRatio(1.0 / rate);
        m_appliedRate = rate;
    }
    const float cents = m_pitchCents.load(std::memory_order_relaxed);
    if (cents != m_appliedPitchCents) {
        m_stretcher->setPitchScale(pitchScale(cents));
        m_appliedPitchCents = cents;
    }
}

// Gives the stretcher input until it has `frames` frames of output ready.
// Each pull is at least the minimum run, so the rounds are bounded by what
// the slowest rate can need for `frames`, plus a few for the start delay.
UnitStatus TimePitchUnit::feedStretcher(const UnitRenderTime &time, quint32 frames)
{
    const quint32 minimumPull = std::min(kTimePitchMinimumPullFrames, m_processFrames);
    const quint64 rounds = 8 + (quint64(frames) * quint64(kMaximumRate) + m_processFrames) / minimumPull;
    for (quint64 round = 0; m_stretcher->available() < int(frames); ++round) {
        if (round == rounds)
            return kUnitErrorTooManyFramesToProcess;
        const size_t required = m_stretcher->getSamplesRequired();
        const quint32 chunk = quint32(std::clamp<size_t>(required, minimumPull, m_processFrames));
        AudioPlaneList *input = nullptr;
        const UnitStatus status = pullInput(0, UnitRenderTime {m_inputSampleTime, time.hostTime}, chunk, input);
        if (status != kUnitNoError)
            return status;
        for (quint32 c = 0; c < m_inputPointers.size(); ++c)
            m_inputPointers[c] = static_cast<const float *>((*input)[c].data);
        m_stretcher->process(m_inputPointers.data(), chunk, false);
        m_inputSampleTime += chunk;
    }
    return kUnitNoError;
}

UnitStatus TimePitchUnit::renderBus(UnitRenderFlags &, const UnitRenderTime &time, quint32, quint32 frames,
                                    AudioPlaneList &data)
{
    applyParameters();
    if (const UnitStatus status = feedStretcher(time, frames); status != kUnitNoError)
        return status;
    for (quint32 c = 0; c < m_outputPointers.size(); ++c)
        m_outputPointers[c] = static_cast<float *>(data[c].data);
    const size_t retrieved = m_stretcher->retrieve(m_outputPointers.data(), frames);
    for (quint32 c = 0; retrieved < frames && c < m_outputPointers.size(); ++c)
        std::memset(m_outputPointers[c] + retrieved, 0, (frames - retrieved) * sizeof(float));
    return kUnitNoError;
}

UnitStatus TimePitchUnit::getParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float &value)
{
    if (id != kParamRate && id != kParamPitch)
        return kUnitErrorInvalidParameter;
    if (scope != UnitScope::Global)
        return kUnitErrorInvalidScope;
    if (element != 0)
        return kUnitErrorInvalidElement;
    value = id == kParamRate ? m_rate.load() : m_pitchCents.load();
    return kUnitNoError;
}

UnitStatus TimePitchUnit::setParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float value)
{
    if (id != kParamRate && id != kParamPitch)
        return kUnitErrorInvalidParameter;
    if (scope != UnitScope::Global)
        return kUnitErrorInvalidScope;
    if (element != 0)
        return kUnitErrorInvalidElement;
    if (id == kParamRate) {
        if (!(value >= kMinimumRate && value <= kMaximumRate))
            return kUnitErrorInvalidPropertyValue;
        m_rate.store(value);
    } else {
        if (!(value >= kMinimumPitchCents && value <= kMaximumPitchCents))
            return kUnitErrorInvalidPropertyValue;
        m_pitchCents.store(value);
    }
    return kUnitNoError;
}

} // namespace plat
