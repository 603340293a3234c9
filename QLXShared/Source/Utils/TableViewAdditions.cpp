#include "QLXShared/Source/Utils/TableViewAdditions.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QTableView>

namespace TableViewAdditions {

namespace {

const QString kStatusIconIdentifier = QStringLiteral("statusIcon");
const QString kArrangedObjectsPrefix = QStringLiteral("arrangedObjects.");
const QString kValueBinding = QStringLiteral("value");

std::optional<SortDescriptor> firstSortableColumn(const QAbstractItemModel *model)
{
    for (int column = 0; column < model->columnCount(); ++column) {
        const QString identifier = model->headerData(column, Qt::Horizontal, kColumnIdentifierRole).toString();
        if (identifier.isEmpty() || identifier == kStatusIconIdentifier)
            continue;
        QString keyPath = model->headerData(column, Qt::Horizontal, kColumnValueKeyPathRole).toString();
        if (keyPath.isEmpty())
            continue;
        if (keyPath.startsWith(kArrangedObjectsPrefix))
            keyPath = keyPath.mid(kArrangedObjectsPrefix.size());
        QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Have observed key: %@ at %@", keyPath, kValueBinding);
        SortDescriptor descriptor;
        descriptor.key = keyPath;
        descriptor.column = column;
        return descriptor;
    }
    return std::nullopt;
}

} // namespace

QString SortDescriptor::description() const
{
    return QStringLiteral("(%1, %2, %3)")
        .arg(key, ascending ? QStringLiteral("ascending") : QStringLiteral("descending"), selector);
}

std::optional<SortDescriptor> setupDefaultSortDescriptor(QTableView *table)
{
    QAbstractItemModel *model = table ? table->model() : nullptr;
    if (!model)
        return std::nullopt;
    const std::optional<SortDescriptor> descriptor = firstSortableColumn(model);
    if (!descriptor)
        return std::nullopt;
    QLXSharedLog(kQLXLogFlagInfo, kQLXLogAsync, "Setting descriptor to be: %@", descriptor->description());
    table->setProperty(kSortDescriptorsProperty, QStringList {descriptor->description()});
    table->sortByColumn(descriptor->column, Qt::AscendingOrder);
    const QModelIndex first = model->index(0, 0);
    if (first.isValid() && table->selectionModel())
        table->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return descriptor;
}

QString selectionKey(const QTableView *table)
{
    return table ? table->objectName() + QStringLiteral("LastSelection") : QString();
}

QString sortingDescriptorsKey(const QTableView *table)
{
    return table ? table->objectName() + QStringLiteral("SortingDescriptors") : QString();
}

QVariant sortingDescriptorValueFromUserDefaults(const QTableView *table)
{
    return plat::UserDefaults::standardUserDefaults().objectForKey(sortingDescriptorsKey(table));
}

} // namespace TableViewAdditions
