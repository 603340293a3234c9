#pragma once
// A default sort order for a table whose columns name the key they show,
// and the settings keys of a table.
//
// A column names itself and its key through the model's horizontal header
// data: kColumnIdentifierRole (the column's identifier) and
// kColumnValueKeyPathRole (the key path its values are read by, such as
// "arrangedObjects.name"). The table's autosave name is its object name.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <QtCore/QString>
#include <QtCore/QVariant>

#include <optional>

class QTableView;

namespace TableViewAdditions {

inline constexpr int kColumnIdentifierRole = Qt::UserRole + 0x5101;
inline constexpr int kColumnValueKeyPathRole = Qt::UserRole + 0x5102;
// The table property holding its sort descriptors (a QStringList of descriptions).
inline constexpr char kSortDescriptorsProperty[] = "sortDescriptors";

struct QLXSHARED_EXPORT SortDescriptor
{
    QString key;
    bool ascending = true;
    QString selector = QStringLiteral("compare:");
    int column = -1;
    // "(key, ascending, compare:)".
    QString description() const;
};

// Sorts the table ascending by the key of the first column, in order, that
// has an identifier other than "statusIcon" and a value key path ("
// arrangedObjects." dropped), sets that descriptor as the table's only one
// and selects row 0 alone. A table without such a column keeps its order and
// selection. Answers the descriptor set.
QLXSHARED_EXPORT std::optional<SortDescriptor> setupDefaultSortDescriptor(QTableView *table);

// <autosave name>LastSelection, <autosave name>SortingDescriptors.
QLXSHARED_EXPORT QString selectionKey(const QTableView *table);
QLXSHARED_EXPORT QString sortingDescriptorsKey(const QTableView *table);
// The user's settings' value for sortingDescriptorsKey().
QLXSHARED_EXPORT QVariant sortingDescriptorValueFromUserDefaults(const QTableView *table);

} // namespace TableViewAdditions
