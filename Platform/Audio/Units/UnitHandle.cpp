#include "Platform/Audio/Units/UnitHandle.h"

#include "Platform/Audio/Units/ProcessingUnit.h"

namespace plat {

UnitHandle::UnitHandle(qint32 node, std::shared_ptr<ProcessingUnit> unit)
    : m_node(node)
    , m_unit(std::move(unit))
{
    if (m_unit)
        m_component = UnitComponent::find(m_unit->description());
}

UnitStatus UnitHandle::open(const std::shared_ptr<const UnitComponent> &component)
{
    close();
    if (!component)
        return kUnitErrorComponentNotFound;
    UnitStatus status = kUnitNoError;
    m_unit = component->instantiate(&status);
    if (m_unit)
        m_component = component;
    return status;
}

void UnitHandle::close()
{
    m_unit.reset();
    m_component.reset();
    m_node = 0;
}

UnitStatus UnitHandle::getStreamFormat(UnitScope scope, quint32 element, AudioStreamFormat &format) const
{
    if (!m_unit)
        return kUnitErrorBadParameter;
    return m_unit->getPropertyValue(kUnitPropertyStreamFormat, scope, element, format);
}

UnitStatus UnitHandle::setStreamFormat(UnitScope scope, quint32 element, const AudioStreamFormat &format)
{
    if (!m_unit)
        return kUnitErrorBadParameter;
    return m_unit->setPropertyValue(kUnitPropertyStreamFormat, scope, element, format);
}

UnitStatus UnitHandle::numberChannels(UnitScope scope, quint32 element, quint32 &channels) const
{
    AudioStreamFormat format;
    const UnitStatus status = getStreamFormat(scope, element, format);
    if (status == kUnitNoError)
        channels = format.channelsPerFrame;
    return status;
}

UnitStatus UnitHandle::getProperty(UnitPropertyId id, UnitScope scope, quint32 element, void *data,
                                   quint32 *ioDataSize) const
{
    return m_unit ? m_unit->getProperty(id, scope, element, data, ioDataSize) : kUnitErrorBadParameter;
}

UnitStatus UnitHandle::setProperty(UnitPropertyId id, UnitScope scope, quint32 element, const void *data,
                                   quint32 dataSize)
{
    return m_unit ? m_unit->setProperty(id, scope, element, data, dataSize) : kUnitErrorBadParameter;
}

UnitStatus UnitHandle::getParameter(UnitParameterId id, UnitScope scope, quint32 element, float &value) const
{
    return m_unit ? m_unit->getParameter(id, scope, element, &value) : kUnitErrorBadParameter;
}

UnitStatus UnitHandle::setParameter(UnitParameterId id, UnitScope scope, quint32 element, float value)
{
    return m_unit ? m_unit->setParameter(id, scope, element, value) : kUnitErrorBadParameter;
}

} // namespace plat
