#pragma once
// One snapshot of the desktop's screens and displays, made from the X
// server's RandR facts: screens in order (the primary first), the displays
// behind them with mirror sets, and conversions between root-window pixels
// and desktop points (origin at the bottom-left of the primary screen, y up).
//
// Screens are the server's active monitors (RandR 1.5). A screen's display
// identifier is that of its first output (output name and EDID) when the
// monitor is the server's own for that output; a monitor defined by hand
// (xrandr --setmonitor) is identified by its own name and its first output's
// EDID, so it keeps its identifier across restarts as well.
//
// Threads: immutable once made; shared between threads as
// std::shared_ptr<const DisplayConfiguration>.
#include "PlatformDisplayExport.h"

#include "Platform/Display/DisplayInfo.h"
#include "Platform/Display/RandRFacts.h"
#include "Platform/Display/Screen.h"

#include <QtCore/QPointF>

#include <functional>
#include <memory>
#include <vector>

namespace plat {

class DisplayConfiguration;
using DisplayConfigurationPtr = std::shared_ptr<const DisplayConfiguration>;

class PLAT_DISPLAY_EXPORT DisplayConfiguration
{
public:
    // The backing scale of a screen by its monitor name; 1.0 when not given.
    using ScaleLookup = std::function<double(const QString &screenName)>;

    // Most displays reported: each takes one bit of a 32-bit OpenGL display
    // mask; further outputs are left out of the lists.
    static constexpr std::size_t kMaximumDisplays = 32;

    static DisplayConfigurationPtr fromFacts(const RandRFacts &facts, const ScaleLookup &scales = {},
                                             quint64 generation = 0);

    // The identifier of one of the facts' monitors (see above); 0 for a
    // monitor with neither a name nor outputs.
    static DisplayID identifierForMonitor(const RandRMonitorFacts &monitor, const RandRFacts &facts);

    // Counts the published configurations of one process; 0 for made-up ones.
    quint64 generation() const { return m_generation; }

    // Copies: a loop over `ScreenList::shared().current()->screens()` keeps
    // the list it walks, although the configuration it came from goes as
    // soon as the watcher publishes another (the loop holds no reference to
    // the configuration itself).
    std::vector<ScreenPtr> screens() const { return m_screens; }
    std::vector<DisplayInfo> displays() const { return m_displays; }

    // The first screen; null without screens.
    ScreenPtr primaryScreen() const;
    ScreenPtr screenWithID(DisplayID displayID) const;
    ScreenPtr screenNamed(const QString &name) const;
    // The first screen whose frame contains the point: its lower and left
    // edges belong to it, its upper and right edges do not.
    ScreenPtr screenContainingPoint(QPointF desktopPoint) const;

    // The display with that identifier; null when there is none.
    const DisplayInfo *displayWithID(DisplayID displayID) const;
    // The primary screen's display; 0 without screens.
    DisplayID mainDisplayID() const;
    std::vector<DisplayID> activeDisplayIDs() const;
    std::vector<DisplayID> onlineDisplayIDs() const;
    bool isActive(DisplayID displayID) const;
    bool isOnline(DisplayID displayID) const;
    bool isInMirrorSet(DisplayID displayID) const;
    // The display that this one mirrors; 0 when it mirrors none.
    DisplayID mirrorMaster(DisplayID displayID) const;
    std::uint32_t openGLDisplayMask(DisplayID displayID) const;

    // Root-window pixels (top-left, y down) <-> desktop points (bottom-left, y up).
    QPointF desktopPointFromRootPixel(QPointF rootPixel) const;
    QPointF rootPixelFromDesktopPoint(QPointF desktopPoint) const;
    // Desktop points <-> Qt's global coordinates (device-independent pixels,
    // top-left, y down).
    QPointF logicalPointFromDesktop(QPointF desktopPoint) const;
    QPointF desktopPointFromLogical(QPointF logicalPoint) const;

private:
    DisplayConfiguration() = default;
    void addScreens(const RandRFacts &facts, const ScaleLookup &scales);
    void addOtherOutputs(const RandRFacts &facts);
    DisplayInfo *mutableDisplay(DisplayID displayID);
    double primaryBottomLogical() const;
    QPointF primaryOrigin() const;

    quint64 m_generation = 0;
    std::vector<ScreenPtr> m_screens;
    std::vector<DisplayInfo> m_displays;
    QRect m_primaryPixels;
    double m_primaryScale = 1.0;
};

} // namespace plat
