#pragma once
// The desktop's own picture and the desktop-wide placement of a window.
//
// The picture is the root window's background pixmap as desktop programs
// publish it (_XROOTPMAP_ID, else ESETROOT_PMAP_ID), read back for a screen's
// pixels; no picture when none is published or it cannot be read.
//
// setOnAllDesktops() asks for a top-level window to be shown on every
// workspace (_NET_WM_DESKTOP 0xFFFFFFFF and the sticky state): stored on the
// window for a window manager that maps it later, and sent to a running one.
//
// Stateless: each call asks the server over a connection of its own, from
// any thread.
#include "PlatformDisplayExport.h"

#include "Platform/Display/Screen.h"
#include "Platform/Foundation/Error.h"

#include <QtGui/QImage>

#include <cstdint>

namespace plat {

class PLAT_DISPLAY_EXPORT DesktopPicture
{
public:
    // The part of the desktop picture under the root-window pixel rectangle
    // (a screen's pixelBounds); null when there is no picture (*error says why).
    static QImage imageForPixelBounds(const QRect &pixelBounds, ErrorPtr *error = nullptr);
    static QImage imageForScreen(const Screen &screen, ErrorPtr *error = nullptr);

    // See above; false without an X server.
    static bool setOnAllDesktops(std::uint32_t window);
    // Whether the window asks to be on every workspace, as a window manager
    // reads it.
    static bool isOnAllDesktops(std::uint32_t window);
};

} // namespace plat
