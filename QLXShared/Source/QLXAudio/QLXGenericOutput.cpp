#include "QLXShared/Source/QLXAudio/QLXGenericOutput.h"

plat::UnitDescription QLXGenericOutput::componentDescription()
{
    return plat::UnitDescription {plat::kUnitTypeOutput, plat::kUnitSubTypeGenericOutput,
                                  plat::kUnitManufacturerBuiltIn, 0, 0};
}

QLXGenericOutput::QLXGenericOutput(const std::shared_ptr<QLXAUGraph> &graph)
    : QLXAUClass(graph, componentDescription())
{}

std::shared_ptr<QLXGenericOutput> QLXGenericOutput::initWithAUGraph(const std::shared_ptr<QLXAUGraph> &graph)
{
    return std::make_shared<QLXGenericOutput>(graph);
}
