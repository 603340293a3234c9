#pragma once
// One display the X server knows: a screen (an active RandR monitor) or a
// connected output that shows no screen of its own (the mirror of another,
// or switched off).
//
// Every listed display is online (connected). Active displays are the ones
// that carry a screen. Outputs that share a CRTC form a mirror set: the
// screen's first output is the master, the others mirror it.
//
// Threads: plain value; copied freely between threads.
#include "Platform/Display/DisplayIdentity.h"

#include <QtCore/QRect>
#include <QtCore/QString>

#include <cstdint>

namespace plat {

struct DisplayInfo
{
    DisplayID displayID = 0;
    QString outputName; // empty for a monitor defined without outputs
    QString name; // EDID monitor name, else the output (or monitor) name
    bool active = false;
    bool inMirrorSet = false;
    DisplayID mirrorMaster = 0; // the display this one mirrors; 0 when it mirrors none
    QRect pixelBounds; // root-window pixels; empty for a switched-off output
    std::uint32_t openGLDisplayMask = 0; // one bit per display, by position in the list
};

} // namespace plat
