#pragma once
// The generic output unit: the end of a graph that its owner renders by hand
// (offline rendering, tests, benchmarks). Rendering output bus 0 pulls input
// bus 0 into the caller's planes; input and output formats must be equal
// (kUnitErrorFormatNotSupported at initialisation otherwise), any linear PCM
// the converter unit accepts. Start and stop only mark it running.
//
// Threads: as ProcessingUnit.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/ProcessingUnit.h"

namespace plat {

class PLAT_AUDIO_EXPORT GenericOutputUnit : public ProcessingUnit
{
public:
    GenericOutputUnit(const UnitDescription &description, QString componentName);

protected:
    UnitStatus validateStreamFormat(UnitScope scope, quint32 element, const AudioStreamFormat &format) const override;
    UnitStatus prepareToRender() override;
    UnitStatus renderBus(UnitRenderFlags &flags, const UnitRenderTime &time, quint32 outputBus, quint32 frames,
                         AudioPlaneList &data) override;
};

} // namespace plat
