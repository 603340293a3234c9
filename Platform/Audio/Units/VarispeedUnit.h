#pragma once
// The varispeed: plays its input faster or slower, pitch following speed,
// like a tape running at another speed. At playback rate r it consumes r
// input frames per output frame (times the ratio of the input and output
// sample rates, so it also resamples). Built on libsoxr's variable-rate mode;
// rate changes glide over kRateSlewFrames output frames. Input is
// pulled in chunks of what the output needs and kept until consumed. Input
// is pulled in chunks of what the output needs and kept until consumed.
//
// Parameter kParamPlaybackRate (global, element 0): kMinimumRate to
// kMaximumRate, 1 at first. Formats: non-interleaved 32-bit float, the same
// channel count in and out.
//
// Threads: as ProcessingUnit; the rate is an atomic that the render thread
// applies at its next cycle.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/ProcessingUnit.h"

#include <atomic>
#include <vector>

struct soxr;

namespace plat {

class PLAT_AUDIO_EXPORT VarispeedUnit : public ProcessingUnit
{
public:
    static constexpr UnitParameterId kParamPlaybackRate = 0;
    static constexpr float kMinimumRate = 0.25f;
    static constexpr float kMaximumRate = 4.0f;
    static constexpr quint32 kRateSlewFrames = 256;
    // The least input pulled at a time.
    static constexpr quint32 kMinimumPullFrames = 64;

    VarispeedUnit(const UnitDescription &description, QString componentName);
    ~VarispeedUnit() override;

protected:
    UnitStatus prepareToRender() override;
    void releaseRenderResources() override;
    UnitStatus renderBus(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                         AudioPlaneList &data) override;
    UnitStatus getParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float &value) override;
    UnitStatus setParameterValue(UnitParameterId id, UnitScope scope, quint32 element, float value) override;

private:
    double ioRatio(float rate) const;
    bool warmUp();

    std::atomic<float> m_rate {1.0f};

    // Render state (made by prepareToRender).
    soxr *m_resampler = nullptr;
    float m_appliedRate = 1.0f;
    double m_inputSampleTime = 0;
    AudioPlaneList *m_pending = nullptr; // pulled input not yet consumed (input bus storage)
    quint32 m_pendingFrames = 0;
    quint32 m_pendingOffset = 0;
    std::vector<const float *> m_inputPointers;
    std::vector<float *> m_outputPointers;
    std::vector<float> m_emptyInput; // what the resampler is shown when no input is offered
};

} // namespace plat
