#pragma once
// The base of the built-in effects (graphic equaliser, dynamics processor,
// multiband compressor, delay): one input and one output bus of the same
// non-interleaved float format, processed in place, and a fixed table of
// global parameters (identifier, name, range, default) that the parameter
// list, the parameter information and the class-info state are made from.
//
// A parameter written outside its range is stored clamped. Parameters are
// atomics; the render thread reads them at the start of every cycle, and
// subclasses recompute their coefficients only when a value changed.
//
// Threads: as ProcessingUnit. prepareEffect runs on the configuration side
// (allocates); process runs on the render thread (allocates nothing).
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/ProcessingUnit.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

namespace plat {

class PLAT_AUDIO_EXPORT EffectUnit : public ProcessingUnit
{
public:
    struct Parameter
    {
        UnitParameterId id;
        UnitParameterInfo info;
    };

    std::vector<UnitParameterId> parameterList(UnitScope scope) const override;
    UnitStatus parameterInfo(UnitParameterId id, UnitScope scope, UnitParameterInfo *info) const override;

protected:
    EffectUnit(const UnitDescription &description, QString componentName, std::vector<Parameter> parameters);

    // Configuration side: allocate what process() needs for the format.
    virtual UnitStatus prepareEffect(double sampleRate, quint32 channels, quint32 maximumFrames) = 0;
    // Render thread: processes the planes in place.
    virtual void process(float *const *channels, quint32 channelCount, quint32 frames) = 0;

    // Render thread: the value of the parameter at `index` of the table.
    float parameterAt(std::size_t index) const { return m_values[index].load(std::memory_order_relaxed); }
    double sampleRate() const { return m_sampleRate; }

    UnitStatus prepareToRender() override;
    UnitStatus renderBus(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                         AudioPlaneList &data) override;
    UnitStatus getParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float &value) override;
    UnitStatus setParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float value) override;

private:
    int indexOf(UnitParameterId id) const;

    const std::vector<Parameter> m_parameters;
    std::unique_ptr<std::atomic<float>[]> m_values;
    std::vector<float *> m_channelPointers;
    double m_sampleRate = 44100;
};

// Small DSP pieces shared by the effects.
namespace dsp {

// A second-order section (direct form I) with per-channel state.
struct Biquad
{
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    struct State
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    };
    std::vector<State> state;

    void resize(quint32 channels) { state.assign(channels, State()); }
    void setPeaking(double sampleRate, double frequency, double q, double gainDb);
    void setLowPass(double sampleRate, double frequency, double q);
    float step(quint32 channel, float x)
    {
        State &s = state[channel];
        const double y = b0 * x + b1 * s.x1 + b2 * s.x2 - a1 * s.y1 - a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return float(y);
    }
};

inline double dbToGain(double db) { return std::pow(10.0, db / 20.0); }
double gainToDb(double gain);
// Coefficient of a one-pole smoother reaching 63 % in `seconds`.
double timeCoefficient(double sampleRate, double seconds);
// The static curve of the compressors: above `threshold` the output level
// approaches threshold + headroom (dB); below `expansionThreshold` it falls
// `expansionRatio` times faster than the input. Answers the gain change in dB.
double compressorGainDb(double levelDb, double threshold, double headroom, double expansionThreshold,
                        double expansionRatio);

} // namespace dsp

} // namespace plat
