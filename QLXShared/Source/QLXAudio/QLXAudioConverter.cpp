#include "QLXShared/Source/QLXAudio/QLXAudioConverter.h"

plat::UnitDescription QLXAudioConverter::componentDescription()
{
    return plat::UnitDescription {plat::kUnitTypeFormatConverter, plat::kUnitSubTypeConverter,
                                  plat::kUnitManufacturerBuiltIn, 0, 0};
}

QLXAudioConverter::QLXAudioConverter()
    : QLXAUClass(componentDescription())
{}

QLXAudioConverter::QLXAudioConverter(const std::shared_ptr<QLXAUGraph> &graph)
    : QLXAUClass(graph, componentDescription())
{}

std::shared_ptr<QLXAudioConverter> QLXAudioConverter::initAsAudioUnit()
{
    return std::make_shared<QLXAudioConverter>();
}

std::shared_ptr<QLXAudioConverter> QLXAudioConverter::initWithAUGraph(const std::shared_ptr<QLXAUGraph> &graph)
{
    return std::make_shared<QLXAudioConverter>(graph);
}
