#include "QLXShared/Source/Utils/TreeController.h"

#include <QtCore/QItemSelectionModel>

#include <algorithm>

struct TreeController::Node
{
    QObject *object = nullptr;
    Node *parent = nullptr;
    int row = 0;
    bool built = false;
    std::vector<std::unique_ptr<Node>> children;
};

TreeController::TreeController(QObject *parent)
    : QAbstractItemModel(parent)
    , m_childrenKeyPath(QStringLiteral("children"))
    , m_root(std::make_unique<Node>())
    , m_selectionModel(new QItemSelectionModel(this, this))
{}

TreeController::~TreeController() = default;

QVariant TreeController::valueForKey(const QObject *object, const QString &key)
{
    if (!object || key.isEmpty())
        return QVariant();
    return object->property(key.toUtf8().constData());
}

QList<QObject *> TreeController::childrenOf(const QObject *object) const
{
    const QVariant value = valueForKey(object, m_childrenKeyPath);
    if (value.canConvert<QList<QObject *>>() && value.metaType() == QMetaType::fromType<QList<QObject *>>())
        return value.value<QList<QObject *>>();
    QList<QObject *> children;
    for (const QVariant &entry : value.toList()) {
        if (QObject *child = entry.value<QObject *>())
            children.append(child);
    }
    return children;
}

void TreeController::setContent(const QList<QObject *> &content)
{
    m_content = content;
    rearrangeObjects();
}

void TreeController::setChildrenKeyPath(const QString &keyPath)
{
    m_childrenKeyPath = keyPath;
    rearrangeObjects();
}

void TreeController::setCountKeyPath(const QString &keyPath)
{
    m_countKeyPath = keyPath;
    rearrangeObjects();
}

void TreeController::setLeafKeyPath(const QString &keyPath)
{
    m_leafKeyPath = keyPath;
    rearrangeObjects();
}

void TreeController::setDisplayKeyPath(const QString &keyPath)
{
    m_displayKeyPath = keyPath;
    rearrangeObjects();
}

void TreeController::rearrangeObjects()
{
    beginResetModel();
    m_root = std::make_unique<Node>();
    endResetModel();
}

void TreeController::buildChildren(Node *node) const
{
    if (node->built)
        return;
    node->built = true;
    QList<QObject *> objects;
    if (node == m_root.get())
        objects = m_content;
    else if (m_leafKeyPath.isEmpty() || !valueForKey(node->object, m_leafKeyPath).toBool())
        objects = childrenOf(node->object);
    for (int i = 0; i < objects.size(); ++i) {
        auto child = std::make_unique<Node>();
        child->object = objects[i];
        child->parent = node;
        child->row = i;
        node->children.push_back(std::move(child));
    }
}

TreeController::Node *TreeController::nodeOf(const QModelIndex &index) const
{
    if (!index.isValid())
        return m_root.get();
    return static_cast<Node *>(index.internalPointer());
}

QModelIndex TreeController::index(int row, int column, const QModelIndex &parent) const
{
    Node *node = nodeOf(parent);
    buildChildren(node);
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return QModelIndex();
    return createIndex(row, column, node->children[std::size_t(row)].get());
}

QModelIndex TreeController::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    if (!child.isValid() || !node->parent || node->parent == m_root.get())
        return QModelIndex();
    return createIndex(node->parent->row, 0, node->parent);
}

int TreeController::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    Node *node = nodeOf(parent);
    buildChildren(node);
    return int(node->children.size());
}

int TreeController::columnCount(const QModelIndex &) const { return 1; }

QVariant TreeController::data(const QModelIndex &index, int role) const
{
    const QObject *object = objectAtIndex(index);
    if (!object)
        return QVariant();
    if (role == Qt::DisplayRole)
        return m_displayKeyPath.isEmpty() ? QVariant(object->objectName()) : valueForKey(object, m_displayKeyPath);
    if (role == Qt::UserRole)
        return QVariant::fromValue(const_cast<QObject *>(object));
    return QVariant();
}

QObject *TreeController::objectAtIndex(const QModelIndex &index) const
{
    return index.isValid() && index.model() == this ? nodeOf(index)->object : nullptr;
}

QModelIndex TreeController::indexForIndexPath(const TreeIndexPath &path) const
{
    QModelIndex current;
    for (const int row : path) {
        current = index(row, 0, current);
        if (!current.isValid())
            return QModelIndex();
    }
    return current;
}

TreeIndexPath TreeController::indexPathForIndex(const QModelIndex &index) const
{
    TreeIndexPath path;
    for (QModelIndex current = index; current.isValid(); current = current.parent())
        path.prepend(current.row());
    return path;
}

QList<TreeIndexPath> TreeController::selectionIndexPaths() const
{
    QList<TreeIndexPath> paths;
    for (const QModelIndex &selected : m_selectionModel->selectedRows())
        paths.append(indexPathForIndex(selected));
    std::sort(paths.begin(), paths.end());
    return paths;
}

void TreeController::setSelectionIndexPaths(const QList<TreeIndexPath> &paths)
{
    QItemSelection selection;
    for (const TreeIndexPath &path : paths) {
        const QModelIndex found = indexForIndexPath(path);
        if (found.isValid())
            selection.select(found, found);
    }
    m_selectionModel->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QList<QObject *> TreeController::selectedObjects() const
{
    QList<QObject *> objects;
    for (const TreeIndexPath &path : selectionIndexPaths()) {
        if (QObject *object = objectAtIndex(indexForIndexPath(path)))
            objects.append(object);
    }
    return objects;
}
