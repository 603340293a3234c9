#include "Platform/Audio/Units/UnitRegistry.h"

#include "Platform/Audio/Units/ConverterUnit.h"
#include "Platform/Audio/Units/EffectUnits.h"
#include "Platform/Audio/Units/GenericOutputUnit.h"
#include "Platform/Audio/Units/HardwareIOUnit.h"
#include "Platform/Audio/Units/MatrixMixerUnit.h"
#include "Platform/Audio/Units/SplitterUnit.h"
#include "Platform/Audio/Units/TimePitchUnit.h"
#include "Platform/Audio/Units/VarispeedUnit.h"

namespace plat {

namespace {

template <typename Unit> std::shared_ptr<const UnitComponent> builtIn(quint32 type, quint32 subType, const char *name)
{
    const UnitDescription description {type, subType, kUnitManufacturerBuiltIn, 0, 0};
    return std::make_shared<const UnitComponent>(
        description, QString::fromUtf8(name), [](const UnitComponent &component) -> std::unique_ptr<ProcessingUnit> {
            return std::make_unique<Unit>(component.description(), component.name());
        });
}

} // namespace

UnitRegistry &UnitRegistry::shared()
{
    static UnitRegistry registry;
    return registry;
}

UnitRegistry::UnitRegistry()
{
    m_components = {
        builtIn<ConverterUnit>(kUnitTypeFormatConverter, kUnitSubTypeConverter, "Vortiq: Converter"),
        builtIn<GenericOutputUnit>(kUnitTypeOutput, kUnitSubTypeGenericOutput, "Vortiq: Generic Output"),
        builtIn<HardwareIOUnit>(kUnitTypeOutput, kUnitSubTypeHardwareIO, "Vortiq: Hardware I/O"),
        builtIn<MatrixMixerUnit>(kUnitTypeMixer, kUnitSubTypeMatrixMixer, "Vortiq: Matrix Mixer"),
        builtIn<VarispeedUnit>(kUnitTypeFormatConverter, kUnitSubTypeVarispeed, "Vortiq: Varispeed"),
        builtIn<TimePitchUnit>(kUnitTypeFormatConverter, kUnitSubTypeTimePitch, "Vortiq: Time-Pitch"),
        builtIn<SplitterUnit>(kUnitTypeFormatConverter, kUnitSubTypeSplitter, "Vortiq: Splitter"),
        builtIn<GraphicEQUnit>(kUnitTypeEffect, kUnitSubTypeGraphicEQ, "Vortiq: Graphic EQ"),
        builtIn<DelayUnit>(kUnitTypeEffect, kUnitSubTypeDelay, "Vortiq: Delay"),
        builtIn<MultibandCompressorUnit>(kUnitTypeEffect, kUnitSubTypeMultibandCompressor,
                                         "Vortiq: Multiband Compressor"),
        builtIn<DynamicsProcessorUnit>(kUnitTypeEffect, kUnitSubTypeDynamicsProcessor, "Vortiq: Dynamics Processor"),
    };
}

void UnitRegistry::registerComponent(std::shared_ptr<const UnitComponent> component)
{
    if (!component)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_components.push_back(std::move(component));
}

std::shared_ptr<const UnitComponent> UnitRegistry::find(const UnitDescription &query) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto &component : m_components) {
        if (component->description().matches(query))
            return component;
    }
    return nullptr;
}

std::vector<std::shared_ptr<const UnitComponent>> UnitRegistry::components() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_components;
}

} // namespace plat
