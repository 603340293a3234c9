#include "QLXShared/Source/Utils/TreeControllerSelectionByObject.h"

namespace TreeControllerSelectionByObject {

QObject *selectedObject(const TreeController *controller)
{
    if (!controller)
        return nullptr;
    const QList<QObject *> selected = controller->selectedObjects();
    return selected.size() == 1 ? selected.front() : nullptr;
}

QObject *firstSelectedObjectOfClass(const TreeController *controller, const QMetaObject &cls)
{
    if (!controller)
        return nullptr;
    for (QObject *object : controller->selectedObjects()) {
        if (object->metaObject()->inherits(&cls))
            return object;
    }
    return nullptr;
}

void setSelectedObjects(TreeController *controller, const QList<QObject *> &objects)
{
    if (!controller)
        return;
    QList<TreeIndexPath> paths;
    for (const QObject *object : objects) {
        if (const std::optional<TreeIndexPath> path = indexPathToObject(controller, object))
            paths.append(*path);
    }
    controller->setSelectionIndexPaths(paths);
}

std::optional<TreeIndexPath> indexPathToObject(const TreeController *controller, const QObject *object)
{
    if (!controller)
        return std::nullopt;
    const QList<QObject *> &content = controller->content();
    return indexPathFromIndexPath(controller, std::nullopt, content, content.size(), object);
}

std::optional<TreeIndexPath> indexPathFromIndexPath(const TreeController *controller,
                                                    const std::optional<TreeIndexPath> &parentPath,
                                                    const QList<QObject *> &children, qsizetype childCount,
                                                    const QObject *object)
{
    // A count larger than the children held is never read past them.
    const qsizetype count = std::min(childCount, children.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QObject *node = children.at(i);
        QList<QObject *> grandChildren;
        qsizetype grandChildCount = 0;
        const bool isLeaf = !controller->leafKeyPath().isEmpty()
                            && TreeController::valueForKey(node, controller->leafKeyPath()).toBool();
        if (!isLeaf) {
            if (!controller->countKeyPath().isEmpty())
                grandChildCount = qsizetype(
                    TreeController::valueForKey(node, controller->countKeyPath()).toULongLong());
            if (controller->countKeyPath().isEmpty() || grandChildCount != 0)
                grandChildren = controller->childrenOf(node);
            if (controller->countKeyPath().isEmpty())
                grandChildCount = grandChildren.size();
        }
        TreeIndexPath path = parentPath.value_or(TreeIndexPath());
        path.append(int(i));
        if (node == object)
            return path;
        if (grandChildCount > 0) {
            if (std::optional<TreeIndexPath> found = indexPathFromIndexPath(controller, path, grandChildren,
                                                                            grandChildCount, object))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace TreeControllerSelectionByObject
