#pragma once
// Selecting model objects in a tree controller by the objects themselves.
//
// Threads: main thread only.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Utils/TreeController.h"

#include <QtCore/QList>

#include <optional>

struct QMetaObject;

namespace TreeControllerSelectionByObject {

// The selected object when exactly one is selected, else null.
QLXSHARED_EXPORT QObject *selectedObject(const TreeController *controller);

// The first selected object (in selection order) of the class or a subclass.
QLXSHARED_EXPORT QObject *firstSelectedObjectOfClass(const TreeController *controller, const QMetaObject &cls);

// Selects the objects found in the tree (others are skipped), in the list's
// order; none found clears the selection.
QLXSHARED_EXPORT void setSelectedObjects(TreeController *controller, const QList<QObject *> &objects);

// The index path of the first node that is the object, depth first; nullopt
// when none is.
QLXSHARED_EXPORT std::optional<TreeIndexPath> indexPathToObject(const TreeController *controller,
                                                                const QObject *object);

// One level of that search: the children of the node at `parentPath`
// (nullopt at the top), `childCount` of them.
QLXSHARED_EXPORT std::optional<TreeIndexPath> indexPathFromIndexPath(const TreeController *controller,
                                                                     const std::optional<TreeIndexPath> &parentPath,
                                                                     const QList<QObject *> &children,
                                                                     qsizetype childCount, const QObject *object);

} // namespace TreeControllerSelectionByObject
