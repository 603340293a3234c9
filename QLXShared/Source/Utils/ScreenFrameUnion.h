#pragma once
// Screen lookups in desktop geometry (points, origin at the bottom-left of the
// primary display, y up): which screen lies under a point or best covers a
// rectangle, the union of all screen frames, and keeping rectangles inside a
// screen. Screens are QScreen objects; their frames come from the current
// screen list each time.
//
// Threads: stateless. Functions that take or answer screens read the window
// system's screen list and belong on the main thread; constrainRect(screen,
// rect, bounds) is pure arithmetic and runs anywhere.
#include "QLXSharedExport.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <cstdint>

class QScreen;

namespace ScreenFrameUnion {

// The identifier of the display behind the screen (0 for null).
QLXSHARED_EXPORT std::uint32_t directDisplayID(const QScreen *screen);

// `rect` moved, then shrunk, to lie within `bounds`; a rectangle larger than
// the bounds ends with the bounds' origin and size. The screen is not used.
QLXSHARED_EXPORT QRectF constrainRect(const QScreen *screen, QRectF rect, QRectF bounds);
// constrainRect within the screen's frame.
QLXSHARED_EXPORT QRectF constrainRect(const QScreen *screen, QRectF rect);
// constrainRect within the screen's frame moved to (0, 0), for rectangles
// relative to the screen.
QLXSHARED_EXPORT QRectF constrainRelativeRect(const QScreen *screen, QRectF rect);

// The rectangle relative to the screen it best intersects (that screen's
// origin subtracted); unchanged when it intersects no screen.
QLXSHARED_EXPORT QRectF localRectRelativeBestIntersectingScreen(QRectF rect);
// The screen whose frame has the largest intersection area with the
// rectangle; on equal areas the later screen in the screen order wins; null
// when no screen intersects it.
QLXSHARED_EXPORT QScreen *bestScreenIntersectingRect(QRectF rect);
// constrainRect on the screen of that display; the rectangle unchanged when
// no screen has the identifier.
QLXSHARED_EXPORT QRectF constrainRectToScreenWithDisplayID(QRectF rect, std::uint32_t displayID);
// The first screen whose display has the identifier; null when none.
QLXSHARED_EXPORT QScreen *screenForCGDirectDisplayID(std::uint32_t displayID);
// The first screen whose frame contains the point (minimum edges included,
// maximum edges excluded); null when none.
QLXSHARED_EXPORT QScreen *screenUnderPoint(QPointF point);
// The screen under the mouse pointer, else `defaultScreen`.
QLXSHARED_EXPORT QScreen *screenUnderMouseWithDefault(QScreen *defaultScreen);
// screenUnderMouseWithDefault with the main screen (the focused window's
// screen, else the primary one).
QLXSHARED_EXPORT QScreen *screenUnderMouse();
// screenUnderPoint of the rectangle's centre.
QLXSHARED_EXPORT QScreen *screenContainingRect(QRectF rect);
// The union of all screen frames, floored to whole points; the zero
// rectangle without screens.
QLXSHARED_EXPORT QRectF allScreensFrame();

// The frame of a screen in desktop geometry; an empty rectangle for null.
QLXSHARED_EXPORT QRectF frameOfScreen(const QScreen *screen);

} // namespace ScreenFrameUnion
