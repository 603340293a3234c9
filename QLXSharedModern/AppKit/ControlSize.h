#pragma once
// The size class of a control (regular, small, mini, large), as callers
// number it. Setting it on a control gives the control the matching font
// size (regular: the application's font size; small 2 points, mini 4 points
// smaller, at least 6; large 2 points larger) and remembers the value.
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtCore/QtGlobal>

class QWidget;

class QLXSHAREDMODERN_EXPORT ControlSize
{
public:
    enum Size : quint64 { kRegular = 0, kSmall = 1, kMini = 2, kLarge = 3 };

    ControlSize() = delete;

    // Whether the widget is a control (buttons, text fields and labels,
    // pop-ups, sliders, spin boxes), the widgets that carry a size class.
    static bool isControl(const QWidget *widget);
    // The size class last set on the control; kRegular when none was set.
    static quint64 controlSize(const QWidget *control);
    // Sets the size class of a control; anything else is left alone.
    // Values above kLarge are taken as kRegular.
    static void setControlSize(QWidget *control, quint64 size);
};
