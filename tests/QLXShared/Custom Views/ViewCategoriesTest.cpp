// Menus in a small font, outline rows mapped back to model objects,
// selection by object, splitter records in the settings and the default
// sort order of tables.
#include "QLXShared/Source/Utils/MenuAdditions.h"
#include "QLXShared/Source/Utils/OutlineViewTreeItemLookup.h"
#include "QLXShared/Source/Utils/SplitViewDefaults.h"
#include "QLXShared/Source/Utils/TableViewAdditions.h"
#include "QLXShared/Source/Utils/TreeController.h"
#include "QLXShared/Source/Utils/TreeControllerSelectionByObject.h"

#include "Platform/Foundation/UserDefaults.h"

#include "tests/support/VkTest.h"

#include <QtCore/QItemSelectionModel>
#include <QtGui/QAction>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSplitter>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

class Node : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QList<QObject *> subnodes READ subnodes)
    Q_PROPERTY(int childCount READ childCount)
    Q_PROPERTY(bool leaf READ leaf)

public:
    explicit Node(const QString &name, Node *parent = nullptr)
    {
        setObjectName(name);
        if (parent)
            parent->m_children.append(this);
    }
    QList<QObject *> subnodes() const { return m_children; }
    int childCount() const { return m_countOverride >= 0 ? m_countOverride : int(m_children.size()); }
    bool leaf() const { return m_leaf; }
    int m_countOverride = -1;
    bool m_leaf = false;

private:
    QList<QObject *> m_children;
};

class SpecialNode : public Node
{
    Q_OBJECT

public:
    using Node::Node;
};

// a (b (c), d), e
struct Tree
{
    Tree()
        : a("a")
        , b("b", &a)
        , c("c", &b)
        , d("d", &a)
        , e("e")
    {
        controller.setChildrenKeyPath(QStringLiteral("subnodes"));
        controller.setContent({&a, &e});
    }
    Node a, b, c, d;
    SpecialNode e;
    TreeController controller;
};

} // namespace

TEST(MenuAdditions, CopyMenuInsertsASmallSubmenuAtTheTop)
{
    QMenu source;
    QAction *first = source.addAction(QStringLiteral("First"));
    first->setData(7);
    source.addSeparator();
    source.addAction(QStringLiteral("Third"));
    QMenu receiver;
    receiver.addAction(QStringLiteral("Existing"));

    QMenu *copy = MenuAdditions::copyMenu(&receiver, &source, QStringLiteral("Copied"));
    ASSERT_EQ(receiver.actions().size(), 2);
    EXPECT_EQ(receiver.actions().at(0)->text(), QStringLiteral("Copied"));
    EXPECT_EQ(receiver.actions().at(0)->menu(), copy);
    EXPECT_EQ(receiver.actions().at(0)->font(), MenuAdditions::smallMenuFont());
    ASSERT_EQ(copy->actions().size(), 3);
    EXPECT_EQ(copy->actions().at(0)->text(), QStringLiteral("First"));
    EXPECT_EQ(copy->actions().at(0)->data(), QVariant(7));
    EXPECT_TRUE(copy->actions().at(1)->isSeparator());
    EXPECT_EQ(copy->actions().at(2)->text(), QStringLiteral("Third"));

    QMenu empty;
    QMenu *emptyCopy = MenuAdditions::copyMenu(&receiver, &empty, QStringLiteral("Empty"));
    EXPECT_EQ(receiver.actions().size(), 3);
    EXPECT_TRUE(emptyCopy->actions().isEmpty());
}

TEST(MenuAdditions, SmallTitlesReachSubmenus)
{
    QMenu menu;
    QMenu *sub = menu.addMenu(QStringLiteral("Sub"));
    QAction *inner = sub->addAction(QStringLiteral("Inner"));
    QAction *outer = menu.addAction(QStringLiteral("Outer"));
    MenuAdditions::copyTitlesToAttributesTitlesSmall(&menu);
    EXPECT_EQ(inner->font(), MenuAdditions::smallMenuFont());
    EXPECT_EQ(outer->font(), MenuAdditions::smallMenuFont());
    EXPECT_EQ(sub->menuAction()->font(), MenuAdditions::smallMenuFont());
    EXPECT_LT(MenuAdditions::smallMenuFont().pointSizeF(), QFontInfo(QApplication::font("QMenu")).pointSizeF());
}

TEST(OutlineViewTreeItemLookup, RowsMapToTheirOwnModelObjects)
{
    Tree tree;
    QTreeView outline;
    outline.setModel(&tree.controller);
    const QModelIndex a = tree.controller.index(0, 0);
    const QModelIndex b = tree.controller.index(0, 0, a);
    const QModelIndex c = tree.controller.index(0, 0, b);
    const QModelIndex d = tree.controller.index(1, 0, a);
    const QModelIndex e = tree.controller.index(1, 0);

    // Collapsed: only the top level shows.
    EXPECT_EQ(OutlineViewTreeItemLookup::realItemForOpaqueItem(&outline, e), &tree.e);
    EXPECT_EQ(OutlineViewTreeItemLookup::realItemForOpaqueItem(&outline, b), nullptr);

    outline.expand(a);
    EXPECT_EQ(OutlineViewTreeItemLookup::realItemForOpaqueItem(&outline, b), &tree.b);
    EXPECT_EQ(OutlineViewTreeItemLookup::realItemForOpaqueItem(&outline, d), &tree.d);
    EXPECT_EQ(OutlineViewTreeItemLookup::realItemForOpaqueItem(&outline, e), &tree.e);
    EXPECT_EQ(OutlineViewTreeItemLookup::realItemForOpaqueItem(&outline, c), nullptr);
    outline.expand(b);
    EXPECT_EQ(OutlineViewTreeItemLookup::realItemForOpaqueItem(&outline, c), &tree.c);
    EXPECT_EQ(OutlineViewTreeItemLookup::realItemForOpaqueItem(&outline, d), &tree.d);
    EXPECT_EQ(OutlineViewTreeItemLookup::treeController(&outline), &tree.controller);
}

TEST(TreeControllerSelectionByObject, FindsPathsDepthFirst)
{
    Tree tree;
    using TreeControllerSelectionByObject::indexPathToObject;
    EXPECT_EQ(indexPathToObject(&tree.controller, &tree.c), TreeIndexPath({0, 0, 0}));
    EXPECT_EQ(indexPathToObject(&tree.controller, &tree.d), TreeIndexPath({0, 1}));
    EXPECT_EQ(indexPathToObject(&tree.controller, &tree.e), TreeIndexPath({1}));
    Node stranger("stranger");
    EXPECT_FALSE(indexPathToObject(&tree.controller, &stranger).has_value());

    // A count of 0 stops the search below the node, whatever it holds.
    tree.controller.setCountKeyPath(QStringLiteral("childCount"));
    tree.b.m_countOverride = 0;
    EXPECT_FALSE(indexPathToObject(&tree.controller, &tree.c).has_value());
    EXPECT_EQ(indexPathToObject(&tree.controller, &tree.d), TreeIndexPath({0, 1}));
    // A count larger than the children held reads no further than them.
    tree.b.m_countOverride = 5;
    EXPECT_EQ(indexPathToObject(&tree.controller, &tree.c), TreeIndexPath({0, 0, 0}));
    // Leaves are not searched.
    tree.controller.setCountKeyPath(QString());
    tree.controller.setLeafKeyPath(QStringLiteral("leaf"));
    tree.b.m_leaf = true;
    EXPECT_FALSE(indexPathToObject(&tree.controller, &tree.c).has_value());
}

TEST(TreeControllerSelectionByObject, SelectsObjectsAndReadsTheSelectionBack)
{
    Tree tree;
    using namespace TreeControllerSelectionByObject;
    setSelectedObjects(&tree.controller, {&tree.d});
    EXPECT_EQ(selectedObject(&tree.controller), &tree.d);
    EXPECT_EQ(firstSelectedObjectOfClass(&tree.controller, SpecialNode::staticMetaObject), nullptr);

    setSelectedObjects(&tree.controller, {&tree.e, &tree.c});
    EXPECT_EQ(selectedObject(&tree.controller), nullptr);
    EXPECT_EQ(tree.controller.selectedObjects(), (QList<QObject *> {&tree.c, &tree.e}));
    EXPECT_EQ(firstSelectedObjectOfClass(&tree.controller, SpecialNode::staticMetaObject), &tree.e);
    EXPECT_EQ(firstSelectedObjectOfClass(&tree.controller, Node::staticMetaObject), &tree.c);

    Node stranger("stranger");
    setSelectedObjects(&tree.controller, {&stranger});
    EXPECT_TRUE(tree.controller.selectedObjects().isEmpty());
}

TEST(SplitViewDefaults, SavesAndRestoresThePanes)
{
    QSplitter splitter(Qt::Horizontal);
    splitter.addWidget(new QWidget);
    splitter.addWidget(new QWidget);
    splitter.resize(400, 100);
    splitter.setSizes({150, 245});
    SplitViewDefaults::saveDefault(&splitter, QStringLiteral("TestSplit"));
    const QString record = plat::UserDefaults::standardUserDefaults().stringForKey(QStringLiteral("TestSplit"));
    const QStringList numbers = record.split(QLatin1Char(' '));
    ASSERT_EQ(numbers.size(), 8);
    EXPECT_EQ(numbers.at(2), QStringLiteral("150.000000"));

    splitter.setSizes({300, 95});
    EXPECT_TRUE(SplitViewDefaults::restoreDefault(&splitter, QStringLiteral("TestSplit")));
    EXPECT_EQ(splitter.sizes().at(0), 150);

    plat::UserDefaults::standardUserDefaults().setObject(QStringLiteral("1 2 3 x 5 6 7 8"), QStringLiteral("BadSplit"));
    splitter.setSizes({300, 95});
    const QList<int> before = splitter.sizes();
    EXPECT_FALSE(SplitViewDefaults::restoreDefault(&splitter, QStringLiteral("BadSplit")));
    EXPECT_FALSE(SplitViewDefaults::restoreDefault(&splitter, QStringLiteral("MissingSplit")));
    EXPECT_EQ(splitter.sizes(), before);

    QSplitter single;
    single.addWidget(new QWidget);
    SplitViewDefaults::saveDefault(&single, QStringLiteral("SingleSplit"));
    EXPECT_FALSE(plat::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("SingleSplit")).isValid());
}

TEST(TableViewAdditions, SortsByTheFirstBoundColumnAndSelectsRowZero)
{
    QStandardItemModel model(3, 3);
    const char *names[] = {"pear", "apple", "fig"};
    for (int row = 0; row < 3; ++row) {
        model.setItem(row, 0, new QStandardItem(QStringLiteral("icon")));
        model.setItem(row, 1, new QStandardItem(QString::fromLatin1(names[row])));
        model.setItem(row, 2, new QStandardItem(QString::number(row)));
    }
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("statusIcon"), TableViewAdditions::kColumnIdentifierRole);
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("arrangedObjects.status"),
                        TableViewAdditions::kColumnValueKeyPathRole);
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("name"), TableViewAdditions::kColumnIdentifierRole);
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("arrangedObjects.name"),
                        TableViewAdditions::kColumnValueKeyPathRole);
    QTableView table;
    table.setObjectName(QStringLiteral("Recordings"));
    table.setModel(&model);

    const std::optional<TableViewAdditions::SortDescriptor> descriptor = TableViewAdditions::setupDefaultSortDescriptor(
        &table);
    ASSERT_TRUE(descriptor.has_value());
    EXPECT_EQ(descriptor->key, QStringLiteral("name"));
    EXPECT_EQ(descriptor->description(), QStringLiteral("(name, ascending, compare:)"));
    EXPECT_EQ(table.property(TableViewAdditions::kSortDescriptorsProperty).toStringList(),
              QStringList {descriptor->description()});
    EXPECT_EQ(model.item(0, 1)->text(), QStringLiteral("apple"));
    EXPECT_EQ(table.selectionModel()->selectedRows(), QModelIndexList {model.index(0, 0)});
    EXPECT_EQ(TableViewAdditions::selectionKey(&table), QStringLiteral("RecordingsLastSelection"));
    EXPECT_EQ(TableViewAdditions::sortingDescriptorsKey(&table), QStringLiteral("RecordingsSortingDescriptors"));
    plat::UserDefaults::standardUserDefaults().setObject(QStringLiteral("stored"),
                                                         QStringLiteral("RecordingsSortingDescriptors"));
    EXPECT_EQ(TableViewAdditions::sortingDescriptorValueFromUserDefaults(&table), QVariant(QStringLiteral("stored")));
}

TEST(TableViewAdditions, StatusIconColumnIsNeverUsed)
{
    QStandardItemModel model(2, 1);
    model.setItem(0, 0, new QStandardItem(QStringLiteral("b")));
    model.setItem(1, 0, new QStandardItem(QStringLiteral("a")));
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("statusIcon"), TableViewAdditions::kColumnIdentifierRole);
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("arrangedObjects.status"),
                        TableViewAdditions::kColumnValueKeyPathRole);
    QTableView table;
    table.setModel(&model);
    EXPECT_FALSE(TableViewAdditions::setupDefaultSortDescriptor(&table).has_value());
    EXPECT_EQ(model.item(0, 0)->text(), QStringLiteral("b"));
    EXPECT_TRUE(table.selectionModel()->selectedRows().isEmpty());
}

#include "ViewCategoriesTest.moc"
