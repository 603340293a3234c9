#pragma once
// Internal to the Utils folder (not exported): the current screens as the
// desktop geometry expects them, read from Qt and converted at this boundary
// from Qt's top-left, y-down virtual desktop to desktop points with the
// origin at the bottom-left of the primary display and y growing upwards.
//
// Interim: the display layer's screen list replaces this once it exists.
// Display identifiers come from the display layer's rule (see
// displayIDOfScreen() for what Qt lets this helper pass it).
//
// Reads Qt's screen list each time; call on the main thread (Qt keeps that
// list there). Without a QGuiApplication there are no screens.
#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <cstdint>
#include <vector>

class QScreen;

namespace desktop_screens {

struct ScreenFrame
{
    QScreen *screen = nullptr;
    QRectF frame;             // desktop points, bottom-left origin
    std::uint32_t displayID = 0;
};

// Every screen in the window system's order; the primary display first.
std::vector<ScreenFrame> currentScreens();

// The frame of one screen; an empty rectangle for a null or unknown screen.
QRectF frameOfScreen(const QScreen *screen);

// The identifier of the display behind the screen; 0 for null.
std::uint32_t displayIDOfScreen(const QScreen *screen);

// The screen of the focused window, else the primary screen; null without screens.
QScreen *mainScreen();

// The pointer's location in desktop points; (0, 0) without a GUI application.
QPointF mouseLocation();

// Desktop point <-> Qt global point (device-independent pixels).
QPointF qtPointFromDesktop(QPointF desktopPoint);

} // namespace desktop_screens
