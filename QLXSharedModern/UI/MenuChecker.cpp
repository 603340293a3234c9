#include "QLXSharedModern/UI/MenuChecker.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>

namespace {

constexpr char kTagProperty[] = "tag";

QString itemText(const QAction *item)
{
    return plat::format("<MenuItem %p '%@'>", static_cast<const void *>(item), item->text());
}

} // namespace

int MenuChecker::tagOfItem(const QAction *item) { return item ? item->property(kTagProperty).toInt() : 0; }

void MenuChecker::setTagOfItem(QAction *item, int tag)
{
    if (item)
        item->setProperty(kTagProperty, tag);
}

void MenuChecker::checkMenuForDuplicateTagsInMenu(QMenu *menu, const QSet<int> &excluding)
{
    checkMenuForDuplicateTags(menu, menu, excluding);
}

void MenuChecker::checkMenuForDuplicateTags(QMenu *menu, QMenu *top, const QSet<int> &ignore)
{
    if (!menu)
        return;
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        if (QMenu *submenu = item->menu())
            checkMenuForDuplicateTags(submenu, top, ignore);
        const int tag = tagOfItem(item);
        if (tag == 0)
            continue;
        QAction *found = findMenuItemWithTag(tag, top);
        if (found == item)
            continue;
        if (found) {
            if (!ignore.contains(tag))
                QLXLog(kQLXLogFlagError, kQLXLogAsync,
                       " ** ERROR: The item %@ duplicates the item %@. Both have tag %d", itemText(found),
                       itemText(item), tag);
        } else {
            QLXLog(kQLXLogFlagWarning, kQLXLogAsync,
                   " ** WARN: Cannot find item %d:%@ within the top level menu provided!", tag, itemText(item));
        }
    }
}

QAction *MenuChecker::findMenuItemWithTag(int tag, const QMenu *menu)
{
    if (!menu)
        return nullptr;
    const QList<QAction *> items = menu->actions();
    for (QAction *item : items) {
        if (tagOfItem(item) == tag)
            return item;
    }
    for (QAction *item : items) {
        if (QAction *found = item->menu() ? findMenuItemWithTag(tag, item->menu()) : nullptr)
            return found;
    }
    return nullptr;
}
