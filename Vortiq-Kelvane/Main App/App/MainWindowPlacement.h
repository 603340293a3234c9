#pragma once
// Where the main window goes when it changes mode, in desktop points (origin
// at the bottom-left of the primary screen, y up): the new size keeps the
// window's horizontal centre and its top edge, and the result is pulled back
// onto the window's screen. A bottom edge below the screen is placed 100
// points above the screen's bottom (then pulled down if the top would leave
// the screen).
//
// Threads: placedFrame() anywhere; the window functions on the main thread.
#include "VortiqKelvaneAppExport.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>

class QWidget;

namespace MainWindowPlacement {

VORTIQKELVANEAPP_EXPORT QRectF placedFrame(const QRectF &current, const QSizeF &size, const QRectF &screen);

// A top-level window's frame in desktop points, and setting it.
VORTIQKELVANEAPP_EXPORT QRectF desktopFrameOfWindow(const QWidget *window);
VORTIQKELVANEAPP_EXPORT void setDesktopFrameOfWindow(QWidget *window, const QRectF &frame);
// The frame of the screen that holds most of the window (desktop points);
// the main screen's when none does; empty without screens.
VORTIQKELVANEAPP_EXPORT QRectF screenFrameOfWindow(const QWidget *window);

} // namespace MainWindowPlacement
