#pragma once
// One screen of the desktop: a RandR monitor with its stable display
// identifier, names, frames and backing scale.
//
// Frames are in desktop points: origin at the bottom-left of the primary
// screen, y growing upwards. A screen's size in points is its size in pixels
// divided by its backing scale; its origin keeps the root-window position
// (as Qt places scaled screens), flipped to y-up.
//
// Threads: immutable once published in a DisplayConfiguration; shared between
// threads through ScreenPtr.
#include "PlatformDisplayExport.h"

#include "Platform/Display/DisplayIdentity.h"

#include <QtCore/QRect>
#include <QtCore/QRectF>
#include <QtCore/QString>

#include <memory>

namespace plat {

struct PLAT_DISPLAY_EXPORT Screen
{
    DisplayID displayID = 0;
    QString name; // the RandR monitor's name (an output name, or one given by hand)
    QString displayName; // the monitor's EDID name, else its output's name, else `name`
    QRectF frame; // desktop points
    QRectF visibleFrame; // desktop points, without the desktop's panels
    QRect pixelBounds; // root-window pixels, top-left origin
    double backingScaleFactor = 1.0;
    bool primary = false; // the first screen, whose bottom-left is the desktop origin
    quint32 vendorNumber = 0; // from the monitor's EDID (see EdidInfo); 0 without one
    quint32 modelNumber = 0;
    quint32 serialNumber = 0;

    // A rectangle given relative to this screen (points), in backing pixels:
    // every component multiplied by the backing scale.
    QRectF convertRectToBacking(const QRectF &localRect) const;
    // The inverse: every component divided by the backing scale.
    QRectF convertRectFromBacking(const QRectF &localPixelRect) const;
};

using ScreenPtr = std::shared_ptr<const Screen>;

} // namespace plat
