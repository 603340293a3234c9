#pragma once
// The splitter: one input bus, two output buses that each carry a copy of the
// input. The input is pulled once per render cycle; a cycle ends when an
// output bus is asked for again or the render time changes.
//
// Formats: non-interleaved 32-bit float; every output bus has the input's
// sample rate and channel count (kUnitErrorFormatNotSupported at
// initialisation otherwise).
//
// Threads: as ProcessingUnit.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/ProcessingUnit.h"

namespace plat {

class PLAT_AUDIO_EXPORT SplitterUnit : public ProcessingUnit
{
public:
    static constexpr quint32 kOutputBusCount = 2;

    SplitterUnit(const UnitDescription &description, QString componentName);

protected:
    UnitStatus prepareToRender() override;
    void releaseRenderResources() override;
    UnitStatus renderBus(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                         AudioPlaneList &data) override;

private:
    // Render thread only.
    AudioPlaneList *m_pulled = nullptr;
    UnitStatus m_pullStatus = kUnitNoError;
    quint32 m_pulledFrames = 0;
    double m_pulledSampleTime = -1;
    bool m_served[kOutputBusCount] = {false, false};
};

} // namespace plat
