#include "Platform/Audio/Units/GenericOutputUnit.h"

#include "Platform/Audio/Units/ConverterUnit.h"

namespace plat {

GenericOutputUnit::GenericOutputUnit(const UnitDescription &description, QString componentName)
    : ProcessingUnit(description, std::move(componentName), 1, 1, AudioStreamFormat::canonical(44100, 2))
{}

UnitStatus GenericOutputUnit::validateStreamFormat(UnitScope, quint32, const AudioStreamFormat &format) const
{
    return ConverterUnit::supportsFormat(format) ? kUnitNoError : kUnitErrorFormatNotSupported;
}

UnitStatus GenericOutputUnit::prepareToRender()
{
    return inputFormatForRender(0) == outputFormatForRender(0) ? kUnitNoError : kUnitErrorFormatNotSupported;
}

UnitStatus GenericOutputUnit::renderBus(UnitRenderFlags &, const UnitRenderTime &time, quint32, quint32 frames,
                                        AudioPlaneList &data)
{
    return pullInputInto(0, time, frames, data);
}

} // namespace plat
