#include "Platform/Audio/Units/UnitComponent.h"

#include "Platform/Audio/Units/ProcessingUnit.h"
#include "Platform/Audio/Units/UnitRegistry.h"

#include <new>

namespace plat {

UnitComponent::UnitComponent(const UnitDescription &description, QString name, Factory factory)
    : m_description(description)
    , m_name(std::move(name))
    , m_factory(std::move(factory))
{}

std::shared_ptr<ProcessingUnit> UnitComponent::instantiate(UnitStatus *status) const
{
    std::unique_ptr<ProcessingUnit> unit;
    try {
        unit = m_factory ? m_factory(*this) : nullptr;
    } catch (const std::bad_alloc &) {
        unit.reset();
    }
    if (!unit) {
        if (status)
            *status = kUnitErrorFailedInitialization;
        return nullptr;
    }
    if (status)
        *status = kUnitNoError;
    return std::shared_ptr<ProcessingUnit>(unit.release(), [](ProcessingUnit *instance) {
        instance->prepareForDestruction();
        delete instance;
    });
}

std::shared_ptr<const UnitComponent> UnitComponent::find(const UnitDescription &query)
{
    return UnitRegistry::shared().find(query);
}

} // namespace plat
