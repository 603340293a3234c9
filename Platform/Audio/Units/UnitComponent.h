#pragma once
// One installed kind of processing unit: its description, its name ("Vortiq:
// Matrix Mixer") and the factory of its instances.
//
// Threads: immutable once made; any thread.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/UnitDescription.h"
#include "Platform/Audio/Units/UnitTypes.h"

#include <QtCore/QString>

#include <functional>
#include <memory>

namespace plat {

class ProcessingUnit;

class PLAT_AUDIO_EXPORT UnitComponent
{
public:
    using Factory = std::function<std::unique_ptr<ProcessingUnit>(const UnitComponent &component)>;

    UnitComponent(const UnitDescription &description, QString name, Factory factory);

    const UnitDescription &description() const { return m_description; }
    const QString &name() const { return m_name; }

    // A new, uninitialised instance; null with kUnitErrorFailedInitialization
    // in *status when the factory fails. When the last reference goes, the
    // instance is stopped, uninitialised and disconnected from every unit it
    // feeds before it is destroyed.
    std::shared_ptr<ProcessingUnit> instantiate(UnitStatus *status = nullptr) const;

    // The first installed component that answers the query (zero codes are
    // wildcards); null when there is none.
    static std::shared_ptr<const UnitComponent> find(const UnitDescription &query);

private:
    UnitDescription m_description;
    QString m_name;
    Factory m_factory;
};

} // namespace plat
