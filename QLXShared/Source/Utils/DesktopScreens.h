#pragma once
// Internal to the Utils folder (not exported): the current screens as the
// desktop geometry expects them, from the display layer's screen list
// (plat::ScreenList: RandR monitors with stable identifiers, frames in
// desktop points with the origin at the bottom-left of the primary display
// and y growing upwards), each paired with Qt's QScreen of the same name.
//
// Threads: screens exist only in a GUI application (tools without one have no
// screens, no pointer and no flip). There, the frames and identifiers are the
// display layer's on every thread; QScreen pointers are filled only on the
// GUI application's thread (Qt keeps its screens there) and only for screens
// Qt already knows; elsewhere they are null.
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <cstdint>
#include <vector>

class QScreen;

namespace desktop_screens {

struct ScreenFrame
{
    QScreen *screen = nullptr;
    QRectF frame; // desktop points, bottom-left origin
    std::uint32_t displayID = 0;
};

// Every screen in the window system's order; the primary display first.
std::vector<ScreenFrame> currentScreens();

// The frame of one screen; an empty rectangle for a null or unknown screen.
QRectF frameOfScreen(const QScreen *screen);

// The identifier of the display behind the screen; 0 for null.
std::uint32_t displayIDOfScreen(const QScreen *screen);

// The screen of the focused window of this application, else the display
// layer's main screen (the focused window's, else the pointer's), else the
// primary screen; null without screens or off the GUI thread.
QScreen *mainScreen();

// The pointer's location in desktop points; (0, 0) without a GUI
// application or an X display.
QPointF mouseLocation();

// Desktop point -> Qt global point (device-independent pixels); without a
// GUI application, flipped about a primary screen of height 0.
QPointF qtPointFromDesktop(QPointF desktopPoint);

} // namespace desktop_screens
