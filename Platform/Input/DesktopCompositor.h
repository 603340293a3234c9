#pragma once
// Whether a compositing manager runs on the X display (it owns the
// _NET_WM_CM_S<screen> selection): only then do translucent windows show
// what lies below them.
//
// Stateless: each call asks the server over a connection of its own, from
// any thread.
#include "PlatformInputExport.h"

namespace plat {

class PLAT_INPUT_EXPORT DesktopCompositor
{
public:
    // False without an X display.
    static bool isRunning();
};

} // namespace plat
