#pragma once
// Placing one window over another.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

class QWidget;

namespace WindowAdditions {

// When `other` is not visible, the window is centred on its screen's
// available area; otherwise it is moved (its size unchanged) so that its
// centre falls on the centre of `other`'s frame.
QLXSHARED_EXPORT void centerOverWindow(QWidget *window, const QWidget *other);

} // namespace WindowAdditions
