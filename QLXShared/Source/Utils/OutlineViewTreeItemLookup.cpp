#include "QLXShared/Source/Utils/OutlineViewTreeItemLookup.h"

#include "QLXShared/Source/Utils/TreeController.h"

#include <QtWidgets/QTreeView>

namespace OutlineViewTreeItemLookup {

namespace {

// The items of the visible rows, in display order.
QList<QModelIndex> rowItems(const QTreeView *outline)
{
    QList<QModelIndex> rows;
    const QAbstractItemModel *model = outline->model();
    if (!model)
        return rows;
    for (QModelIndex item = model->index(0, 0, outline->rootIndex()); item.isValid(); item = outline->indexBelow(item))
        rows.append(item);
    return rows;
}

QObject *walk(const QTreeView *outline, const TreeController *controller, const QList<QModelIndex> &rows,
              const QModelIndex &item, int *counter, const QList<QObject *> &items)
{
    for (QObject *object : items) {
        if (*counter >= rows.size())
            return nullptr;
        const QModelIndex rowItem = rows.at(*counter);
        if (rowItem == item)
            return object;
        ++*counter;
        if (outline->isExpanded(rowItem)) {
            if (QObject *found = walk(outline, controller, rows, item, counter, controller->childrenOf(object)))
                return found;
        }
    }
    return nullptr;
}

} // namespace

TreeController *treeController(const QTreeView *outline)
{
    return outline ? qobject_cast<TreeController *>(outline->model()) : nullptr;
}

QObject *realItemForOpaqueItem(const QTreeView *outline, const QModelIndex &item, int *outlineRowIndex,
                               const QList<QObject *> &items)
{
    const TreeController *controller = treeController(outline);
    if (!controller || !outlineRowIndex)
        return nullptr;
    return walk(outline, controller, rowItems(outline), item, outlineRowIndex, items);
}

QObject *realItemForOpaqueItem(const QTreeView *outline, const QModelIndex &item)
{
    const TreeController *controller = treeController(outline);
    if (!controller || !item.isValid())
        return nullptr;
    int counter = 0;
    return realItemForOpaqueItem(outline, item, &counter, controller->content());
}

} // namespace OutlineViewTreeItemLookup
