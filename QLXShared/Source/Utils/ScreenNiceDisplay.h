#pragma once
// Displays described in words for reports, logs and labels, and the display
// at the origin of the desktop.
//
// Frames are desktop points (origin at the bottom-left of the primary
// display, y up). Main thread (Qt keeps its screen list there).
#include "QLXSharedExport.h"

#include <QtCore/QRectF>
#include <QtCore/QString>

class QScreen;

namespace ScreenNiceDisplay {

// "screen <index>, <name>, <frame>": the index in the current screen list
// (-1 for a screen not in it), humanReadableName() and the frame text,
// joined with ", ".
QLXSHARED_EXPORT QString humanReadableDescription(const QScreen *screen);

// The frame as "{{x, y}, {width, height}}".
QLXSHARED_EXPORT QString humanReadableFrameOnly(const QScreen *screen);

// The name of the display's colour profile (the description of the profile
// its X session publishes, else of sRGB, the colour space assumed without
// one); the screen's output name when no profile can be made.
QLXSHARED_EXPORT QString humanReadableName(const QScreen *screen);

// The first screen in the current list whose frame origin is exactly (0, 0):
// the primary display. Null when there is none.
QLXSHARED_EXPORT QScreen *screenWithOriginZeroZero();

// The rectangle text used above.
QLXSHARED_EXPORT QString rectText(QRectF rect);

} // namespace ScreenNiceDisplay
