#pragma once
// The installed components, built-in units first (converter, generic output,
// hardware I/O, matrix mixer, varispeed, time-pitch, splitter), then those
// registered later, searched in that order.
//
// Threads: its own mutex; any thread.
#include "PlatformAudioExport.h"
#include "Platform/Audio/Units/UnitComponent.h"

#include <memory>
#include <mutex>
#include <vector>

namespace plat {

class PLAT_AUDIO_EXPORT UnitRegistry
{
public:
    static UnitRegistry &shared();

    // Adds a component after those installed so far.
    void registerComponent(std::shared_ptr<const UnitComponent> component);

    std::shared_ptr<const UnitComponent> find(const UnitDescription &query) const;
    std::vector<std::shared_ptr<const UnitComponent>> components() const;

private:
    UnitRegistry();

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<const UnitComponent>> m_components;
};

} // namespace plat
