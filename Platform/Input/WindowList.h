#pragma once
// The top-level windows of the X display in front-to-back order, with their
// titles, owners, process identifiers, a layer number and frames in desktop
// points (origin at the bottom-left of the primary screen, y up).
//
// The stacking order comes from the window manager's client list
// (_NET_CLIENT_LIST_STACKING) when one runs, else from the root window's
// children (unmanaged windows included). Layers follow the levels the rest
// of the system compares against: ordinary windows 0, windows kept below
// -1, the desktop kDesktopLayer, floating (kept above, utility and toolbar
// windows) 3, docks and panels 20, splash screens 21, notifications 23,
// menus and windows that bypass the window manager 101, tooltips 102.
//
// Stateless: each call asks the server afresh over a connection of its own
// (made per call), so it may be called from any thread.
#include "PlatformInputExport.h"

#include "Platform/Foundation/Error.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace plat {

struct PLAT_INPUT_EXPORT WindowInfo
{
    static constexpr int kDesktopLayer = -1000;
    static constexpr int kBelowLayer = -1;
    static constexpr int kNormalLayer = 0;
    static constexpr int kFloatingLayer = 3;
    static constexpr int kDockLayer = 20;
    static constexpr int kSplashLayer = 21;
    static constexpr int kNotificationLayer = 23;
    static constexpr int kMenuLayer = 101;
    static constexpr int kTooltipLayer = 102;

    std::uint32_t windowID = 0; // the X window (the client window when managed)
    QString title; // _NET_WM_NAME, else WM_NAME; empty without one
    QString ownerName; // the application's class (WM_CLASS), empty without one
    std::int64_t pid = 0; // _NET_WM_PID; 0 when unknown
    int layer = kNormalLayer;
    bool onScreen = false; // mapped and viewable
    bool hasBounds = false;
    QRectF frame; // desktop points
};

class PLAT_INPUT_EXPORT WindowList
{
public:
    // The viewable top-level windows, front to back; with `below`, only the
    // windows behind that one (none when it is not listed). Empty and
    // *error when there is no display.
    static std::vector<WindowInfo> onScreenWindows(std::optional<std::uint32_t> below = std::nullopt,
                                                   ErrorPtr *error = nullptr);
    // The window the window manager says is active; nullopt without one.
    static std::optional<WindowInfo> activeWindow(ErrorPtr *error = nullptr);
};

} // namespace plat
