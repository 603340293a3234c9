#pragma once
// Stable 32-bit identifiers of displays, the same across restarts: an FNV-1a
// hash of the RandR output's name and the monitor's EDID vendor, product and
// serial. 0 never names a display.
//
// Threads: stateless: every call asks the X server anew over a connection of
// its own, so any thread may call.
#include "PlatformDisplayExport.h"

#include <QtCore/QByteArray>

#include <cstdint>

namespace plat {

using DisplayID = std::uint32_t;

class PLAT_DISPLAY_EXPORT DisplayIdentity
{
public:
    // The identifier of an output with the given name and EDID block. An EDID
    // that is missing, shorter than 16 bytes or without the EDID header counts
    // as vendor, product and serial 0.
    static DisplayID identifierForOutput(const QByteArray &outputName, const QByteArray &edid);

    // The main display: the primary screen's display (the monitor the server
    // marks primary, else its first monitor; see DisplayConfiguration for how
    // monitors are identified). 0 when there is no X display or no screen.
    static DisplayID mainDisplayID();

    // The position of the display among the X server's active monitors, which
    // is the n of its "_ICC_PROFILE_<n>" root-window property; -1 when no
    // active monitor has that identifier.
    static int screenIndexOfDisplay(DisplayID displayID);
};

} // namespace plat
