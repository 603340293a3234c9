#include "QLXShared/Source/QLXAudio/QLXSplitter.h"

plat::UnitDescription QLXSplitter::componentDescription()
{
    return plat::UnitDescription {plat::kUnitTypeFormatConverter, plat::kUnitSubTypeSplitter,
                                  plat::kUnitManufacturerBuiltIn, 0, 0};
}

QLXSplitter::QLXSplitter()
    : QLXAUClass(componentDescription())
{}

QLXSplitter::QLXSplitter(const std::shared_ptr<QLXAUGraph> &graph, const plat::UnitDescription &description)
    : QLXAUClass(graph, description)
{}

std::shared_ptr<QLXSplitter> QLXSplitter::initAsAudioUnit() { return std::make_shared<QLXSplitter>(); }
