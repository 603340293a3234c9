#pragma once
// The power state of the displays as the X server's DPMS extension reports
// it, and its name for log lines.
//
// Threads: plain values; usable on every thread.
#include "PlatformPowerExport.h"

#include <QtCore/QString>

namespace plat {

enum class DisplayPowerState { On, Standby, Suspend, Off };

// "on", "standby", "suspend", "off".
PLAT_POWER_EXPORT QString displayPowerStateName(DisplayPowerState state);

} // namespace plat
