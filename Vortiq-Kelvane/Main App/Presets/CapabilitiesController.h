#pragma once
// An object controller whose one object, always selected, is the shared
// Capabilities: controls bind their lists and flags to
// "selection.<key>" ("selection.canSelectCamera", "selection.cameras") and
// follow the capabilities' announcements like any other binding.
//
// Threads: the main thread (bindings).
#include "VortiqKelvaneAppExport.h"

#include "Platform/Bindings/ArrayController.h"

class VORTIQKELVANEAPP_EXPORT CapabilitiesController : public plat::ArrayController
{
public:
    // The content is the shared Capabilities, selected.
    CapabilitiesController();
};
