#pragma once
// The time-pitch unit: changes speed and pitch independently (librubberband
// in real-time mode). At rate r it consumes r input frames per output frame
// with the pitch kept; pitch shifts by a number of cents at any rate.
//
// Parameters (global, element 0): kParamRate (kMinimumRate to kMaximumRate,
// 1 at first) and kParamPitch in cents (−2400 to 2400, 0 at first). Formats:
// non-interleaved 32-bit float, input and output of the same sample rate and
// channel count. Output starts after the stretcher's start delay (silence
// until then).
//
// Threads: as ProcessingUnit; both parameters are atomics that the render
// thread applies at its next cycle, without allocating (the stretcher and its
// resampler are sized for the extremes of both when the unit is prepared); a
// slice pulls its input in runs of at least 64 frames, a bounded number of
// times.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/ProcessingUnit.h"

#include <atomic>
#include <memory>
#include <vector>

namespace RubberBand {
class RubberBandStretcher;
}

namespace plat {

class PLAT_AUDIO_EXPORT TimePitchUnit : public ProcessingUnit
{
public:
    static constexpr UnitParameterId kParamRate = 0;
    static constexpr UnitParameterId kParamPitch = 1;
    static constexpr float kMinimumRate = 1.0f / 32;
    static constexpr float kMaximumRate = 32.0f;
    static constexpr float kMinimumPitchCents = -2400.0f;
    static constexpr float kMaximumPitchCents = 2400.0f;

    TimePitchUnit(const UnitDescription &description, QString componentName);
    ~TimePitchUnit() override;

protected:
    UnitStatus prepareToRender() override;
    void releaseRenderResources() override;
    UnitStatus renderBus(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                         AudioPlaneList &data) override;
    UnitStatus getParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float &value) override;
    UnitStatus setParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float value) override;

private:
    void warmStretcherForChanges(quint32 channels);
    void applyParameters();
    UnitStatus feedStretcher(const UnitRenderTime &time, quint32 frames);

    std::atomic<float> m_rate {1.0f};
    std::atomic<float> m_pitchCents {0.0f};

    // Render state (made by prepareToRender).
    std::unique_ptr<RubberBand::RubberBandStretcher> m_stretcher;
    quint32 m_processFrames = 0;
    float m_appliedRate = 1.0f;
    float m_appliedPitchCents = 0.0f;
    double m_inputSampleTime = 0;
    std::vector<const float *> m_inputPointers;
    std::vector<float *> m_outputPointers;
};

} // namespace plat
