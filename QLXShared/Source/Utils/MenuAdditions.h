#pragma once
// Menus in a small font, and copies of a menu as a submenu.
//
// The small font is the menu font at the label size (the menu font's size
// times 10/14, at least 6 points), made once on first use.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <QtCore/QString>
#include <QtGui/QFont>

class QMenu;

namespace MenuAdditions {

QLXSHARED_EXPORT QFont smallMenuFont();

// Inserts at the top of the receiver an item titled `title` (small font)
// with a new submenu of that title holding copies of the source's items:
// separators as separators, every other item with its title, font and data
// (represented object), without action or shortcut. Answers the submenu.
QLXSHARED_EXPORT QMenu *copyMenu(QMenu *receiver, const QMenu *source, const QString &title);

// Every item of the menu, submenus first, in the small font.
QLXSHARED_EXPORT void copyTitlesToAttributesTitlesSmall(QMenu *menu);

} // namespace MenuAdditions
