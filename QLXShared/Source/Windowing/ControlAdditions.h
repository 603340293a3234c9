#pragma once
// Making a button pop up its menu below it when clicked.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

class QAbstractButton;

namespace ControlAdditions {

// Connects the button's click to ViewAdditions::showMenu(button, button).
// Calling it again does not connect twice.
QLXSHARED_EXPORT void setupCellTargetToSelfShowMenu(QAbstractButton *control);

} // namespace ControlAdditions
