#pragma once
// Finds a menu item by tag anywhere in a menu tree, and checks a menu tree
// for duplicate tags. An item's tag is an integer kept on its action (0 when
// none was set).
//
// Reports only through log lines (application sites).
//
// Threads: main thread only.
#include "QLXSharedModernExport.h"

#include <QtCore/QSet>

class QAction;
class QMenu;

class QLXSHAREDMODERN_EXPORT MenuChecker
{
public:
    MenuChecker() = delete;

    static int tagOfItem(const QAction *item);
    static void setTagOfItem(QAction *item, int tag);

    // checkMenuForDuplicateTags() with the menu as both the menu walked and the top menu.
    static void checkMenuForDuplicateTagsInMenu(QMenu *menu, const QSet<int> &excluding);
    // Each item in order: its submenu first, then (tag not 0) the item the
    // top menu finds for its tag: itself is fine; another item is logged as
    // an error unless the tag is ignored; none is logged as a warning.
    static void checkMenuForDuplicateTags(QMenu *menu, QMenu *top, const QSet<int> &ignore);
    // The menu's own item with the tag, else the first answer of its
    // submenus in order (searched the same way); null when none.
    static QAction *findMenuItemWithTag(int tag, const QMenu *menu);
};
