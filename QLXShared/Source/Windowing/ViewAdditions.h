#pragma once
// Showing a widget's context menu below it from a control's action.
//
// A widget's own menu is its button menu (QPushButton, QToolButton) when it
// has one, else a menu of the widget's actions (its context-menu actions);
// no actions, no menu.
//
// Threads: main thread only. The menu runs modally: showMenu() returns when it
// closes.
#include "QLXSharedExport.h"

#include <QtCore/QPointF>

class QMenu;
class QObject;
class QWidget;

namespace ViewAdditions {

// Pops the menu up as the view's context menu at the point (the view's
// window's coordinates). A sender with a tool tip has it cleared while the
// menu is up and restored afterwards.
QLXSHARED_EXPORT void showMenu(QWidget *view, QObject *sender, QMenu *menu, QPointF pointInWindow);

// showMenu() with the view's own menu at menuPoint().
QLXSHARED_EXPORT void showMenu(QWidget *view, QObject *sender);

// The view's top-left corner in its window's coordinates, moved 1 point
// left and (its height + 2) points down: just below the view.
QLXSHARED_EXPORT QPointF menuPoint(const QWidget *view);

} // namespace ViewAdditions
