#pragma once
// A tree of model objects for outline views: the item model a QTreeView
// shows, built from top-level model objects and the names of their
// properties (read through Qt's meta-object system, QObject::property):
// the children (a QList<QObject *> or a QVariantList of QObject pointers),
// optionally the number of children and a leaf flag. A row's text is the
// display property (objectName when none is set). The controller keeps the
// selection as index paths (row numbers from the top) in step with its
// selection model, which views showing it should use.
//
// Model objects are referred to, not owned. After the objects' children
// change, call rearrangeObjects().
//
// Threads: main thread only, as the views it serves.
#include "QLXSharedExport.h"

#include <QtCore/QAbstractItemModel>
#include <QtCore/QList>
#include <QtCore/QString>

#include <memory>
#include <vector>

class QItemSelectionModel;

using TreeIndexPath = QList<int>;

class QLXSHARED_EXPORT TreeController : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TreeController(QObject *parent = nullptr);
    ~TreeController() override;

    void setContent(const QList<QObject *> &content);
    const QList<QObject *> &content() const { return m_content; }

    QString childrenKeyPath() const { return m_childrenKeyPath; }
    void setChildrenKeyPath(const QString &keyPath);
    QString countKeyPath() const { return m_countKeyPath; }
    void setCountKeyPath(const QString &keyPath);
    QString leafKeyPath() const { return m_leafKeyPath; }
    void setLeafKeyPath(const QString &keyPath);
    QString displayKeyPath() const { return m_displayKeyPath; }
    void setDisplayKeyPath(const QString &keyPath);

    // An object's value for a key (its property of that name); invalid
    // for a null object or an unknown key.
    static QVariant valueForKey(const QObject *object, const QString &key);
    // The object's children by the children key path.
    QList<QObject *> childrenOf(const QObject *object) const;

    // Rebuilds the tree from the model objects.
    void rearrangeObjects();

    QObject *objectAtIndex(const QModelIndex &index) const;
    QModelIndex indexForIndexPath(const TreeIndexPath &path) const;
    TreeIndexPath indexPathForIndex(const QModelIndex &index) const;

    QItemSelectionModel *selectionModel() const { return m_selectionModel; }
    // The selection, sorted.
    QList<TreeIndexPath> selectionIndexPaths() const;
    // Replaces the selection (paths that name no node are skipped).
    void setSelectionIndexPaths(const QList<TreeIndexPath> &paths);
    // The objects at the selected paths, in path order.
    QList<QObject *> selectedObjects() const;

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    void buildChildren(Node *node) const;

    QList<QObject *> m_content;
    QString m_childrenKeyPath;
    QString m_countKeyPath;
    QString m_leafKeyPath;
    QString m_displayKeyPath;
    std::unique_ptr<Node> m_root;
    QItemSelectionModel *m_selectionModel = nullptr;
};
