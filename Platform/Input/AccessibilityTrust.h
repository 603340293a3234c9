#pragma once
// Whether this process may watch the user's input globally.
//
// Every client of an X display may read its input (the event tap selects raw
// input events of the root window); there is no per-process permission to
// ask for, so the answer is always yes. A tap can still fail to be made
// (no display, no input extension): EventTap::create() reports that.
//
// Threads: stateless; any thread.
#include "PlatformInputExport.h"

namespace plat {

class PLAT_INPUT_EXPORT AccessibilityTrust
{
public:
    AccessibilityTrust() = delete;

    static bool isProcessTrusted();
};

} // namespace plat
