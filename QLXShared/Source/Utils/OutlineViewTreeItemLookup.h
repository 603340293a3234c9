#pragma once
// Mapping an outline view's row items back to the model objects of the tree
// controller it shows.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <QtCore/QList>
#include <QtCore/QModelIndex>

class QObject;
class QTreeView;
class TreeController;

namespace OutlineViewTreeItemLookup {

// The tree controller the outline view shows; null when its model is none.
QLXSHARED_EXPORT TreeController *treeController(const QTreeView *outline);

// The model object shown in the item's row, found by walking the model
// objects and the rows in display order together (children of an expanded
// row take the rows right after it); null when the item is not shown, for
// instance under a collapsed row.
QLXSHARED_EXPORT QObject *realItemForOpaqueItem(const QTreeView *outline, const QModelIndex &item);

// One level of that walk over `items`, with the running row counter.
QLXSHARED_EXPORT QObject *realItemForOpaqueItem(const QTreeView *outline, const QModelIndex &item, int *outlineRowIndex,
                                                const QList<QObject *> &items);

} // namespace OutlineViewTreeItemLookup
