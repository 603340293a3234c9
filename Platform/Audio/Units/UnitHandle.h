#pragma once
// A hold on one unit instance together with its component: either a
// standalone instance opened from a component, or the unit of a graph node.
// Empty (not valid) until then and after close(). The unit lives while a
// hold or its graph keeps it.
//
// Forwards the unit's properties and parameters and offers the typed stream
// format and channel-count calls callers use most. An empty handle answers
// kUnitErrorBadParameter to every call.
//
// Threads: not synchronised itself: one owner; the unit it forwards to is
// thread-safe.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/UnitComponent.h"
#include "Platform/Audio/Units/UnitTypes.h"
#include "Platform/Audio/Util/AudioStreamFormat.h"

#include <memory>

namespace plat {

class ProcessingUnit;

class PLAT_AUDIO_EXPORT UnitHandle
{
public:
    UnitHandle() = default;
    // The unit of a graph node.
    UnitHandle(qint32 node, std::shared_ptr<ProcessingUnit> unit);

    // Opens a new standalone instance of `component` into this handle.
    UnitStatus open(const std::shared_ptr<const UnitComponent> &component);
    // Lets go of the instance (a standalone one is destroyed when nothing
    // else holds it).
    void close();

    bool isValid() const { return m_unit != nullptr; }
    ProcessingUnit *unit() const { return m_unit.get(); }
    const std::shared_ptr<ProcessingUnit> &sharedUnit() const { return m_unit; }
    const UnitComponent *component() const { return m_component.get(); }
    qint32 node() const { return m_node; }

    UnitStatus getStreamFormat(UnitScope scope, quint32 element, AudioStreamFormat &format) const;
    UnitStatus setStreamFormat(UnitScope scope, quint32 element, const AudioStreamFormat &format);
    // The channel count of a bus's stream format.
    UnitStatus numberChannels(UnitScope scope, quint32 element, quint32 &channels) const;

    UnitStatus getProperty(UnitPropertyId id, UnitScope scope, quint32 element, void *data, quint32 *ioDataSize) const;
    UnitStatus setProperty(UnitPropertyId id, UnitScope scope, quint32 element, const void *data, quint32 dataSize);
    UnitStatus getParameter(UnitParameterId id, UnitScope scope, quint32 element, float &value) const;
    UnitStatus setParameter(UnitParameterId id, UnitScope scope, quint32 element, float value);

private:
    qint32 m_node = 0;
    std::shared_ptr<ProcessingUnit> m_unit;
    std::shared_ptr<const UnitComponent> m_component;
};

} // namespace plat
