#pragma once
// The spacing constants of the whole user interface and the shared window
// background colour.
//
// Threads: the constants are plain values (any thread). The colour is a
// process-wide value guarded by a mutex of the class; the default asks the
// application's palette, which is main-thread state, so read it on the main
// thread.
#include "QLXSharedModernExport.h"

#include <QtGui/QColor>

class QLXSHAREDMODERN_EXPORT UIConstants
{
public:
    UIConstants() = delete;

    static constexpr double kStandardSpacing = 8.0;
    static constexpr double kStandardInset = 20.0;

    // 8.0 points.
    static double standardSpacing() { return kStandardSpacing; }
    // 20.0 points.
    static double standardInset() { return kStandardInset; }
    // The value of standardSpacing().
    static double controlIndent() { return standardSpacing(); }

    // The colour set with setWindowBackgroundColor(), else the desktop's
    // window background colour (asked at each call).
    static QColor windowBackgroundColor();
    // Stores the colour; an invalid colour is ignored and keeps the one
    // stored before.
    static void setWindowBackgroundColor(const QColor &colour);
};
