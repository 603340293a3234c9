#include "Presets/CapabilitiesController.h"

#include "Presets/Capabilities.h"

CapabilitiesController::CapabilitiesController()
    : plat::ArrayController(QStringLiteral("Capabilities"))
{
    // The shared instance lives for the whole run: the controller holds it
    // without owning it.
    const plat::ObservablePtr shared(plat::ObservablePtr(), &Capabilities::sharedCapabilities());
    setContent({shared});
    setSelectedObjects({shared});
}
