#pragma once
// Pointer positions from the X server's root window (pixels, origin at the
// top-left, y down) to desktop points: origin at the bottom-left of the
// primary display, y growing upwards, as the rest of the system keeps them.
//
// Several monitors: the X root window spans all of them. Desktop points are
// taken relative to the primary monitor (Qt's primary screen): x from its
// left edge, y from its bottom edge upwards, so points on other monitors may
// be negative or beyond the primary's size, as the desktop places them.
// Points are pixels divided by the primary screen's device-pixel ratio.
// Without a QGuiApplication (no screen list) the root window counts as one
// screen of the given height.
//
// Call on the main thread: Qt keeps its screen list there.
#include "PlatformInputExport.h"

#include <QtCore/QPointF>

namespace plat {

class PLAT_INPUT_EXPORT GlobalCoordinates
{
public:
    GlobalCoordinates() = delete;

    static QPointF desktopPointFromRootPixel(QPointF rootPixel, int rootHeightPixels);
};

} // namespace plat
