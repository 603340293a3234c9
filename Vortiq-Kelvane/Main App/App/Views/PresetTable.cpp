#include "App/Views/PresetTable.h"

#include "App/Views/PresetTableCellView.h"

#include "Presets/Preset.h"
#include "Presets/PresetManager.h"

#include "QLXShared/Source/Logging/QLXLog.h"

#include "Platform/Foundation/KeyedArchiver.h"
#include "Platform/Foundation/KeyedUnarchiver.h"

#include <QtCore/QMimeData>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDropEvent>

const QString PresetTable::kPasteboardPresetType = QStringLiteral("com.quillobrantex.presetType");

PresetTable::PresetTable(QWidget *parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const int row = this->row(item);
        const std::vector<PresetPtr> presets = PresetManager::sharedManager().presets();
        if (row < 0 || row >= int(presets.size()))
            return;
        const QString name = item->text().trimmed();
        if (!name.isEmpty() && name != presets[size_t(row)]->name())
            presets[size_t(row)]->setName(name);
    });
    connect(this, &QListWidget::itemSelectionChanged, this, [this] { updateCellBackgroundStyles(); });
}

void PresetTable::reloadData()
{
    PresetManager &manager = PresetManager::sharedManager();
    const std::vector<PresetPtr> presets = manager.presets();
    clear();
    int selectedRow = -1;
    for (size_t i = 0; i < presets.size(); ++i) {
        auto *row = new QListWidgetItem(presets[i]->name(), this);
        auto *cell = new PresetTableCellView(presets[i]);
        row->setSizeHint(QSize(0, cell->sizeHint().height()));
        setItemWidget(row, cell);
        if (presets[i] == manager.selectedPreset())
            selectedRow = static_cast<int>(i);
    }
    setCurrentRow(selectedRow);
    updateCellBackgroundStyles();
}

PresetTableCellView *PresetTable::cellForRow(int row) const
{
    QListWidgetItem *cell = item(row);
    return cell ? dynamic_cast<PresetTableCellView *>(itemWidget(cell)) : nullptr;
}

void PresetTable::updateCellBackgroundStyles()
{
    for (int row = 0; row < count(); ++row)
        if (PresetTableCellView *cell = cellForRow(row))
            cell->setBackgroundStyle(item(row)->isSelected() ? PresetTableCellView::kBackgroundStyleEmphasized
                                                             : PresetTableCellView::kBackgroundStyleNormal);
}

QByteArray PresetTable::dragDataForRow(int row)
{
    return plat::KeyedArchiver::archivedDataWithRootValue(QVariant(qint64(row)));
}

int PresetTable::rowFromDragData(const QByteArray &data) const
{
    plat::ErrorPtr error;
    // Plain numbers only: no object class is allowed in.
    const QVariant value = plat::KeyedUnarchiver::unarchivedObjectOfClasses({}, data, &error);
    bool ok = false;
    const qint64 row = value.toLongLong(&ok);
    if (!ok || !value.isValid() || row < 0 || row >= qint64(PresetManager::sharedManager().presets().size()))
        return -1;
    return int(row);
}

bool PresetTable::acceptDrop(const QByteArray &data, int dropRow)
{
    const int fromRow = rowFromDragData(data);
    PresetManager &manager = PresetManager::sharedManager();
    const std::vector<PresetPtr> presets = manager.presets();
    if (fromRow < 0 || dropRow < 0 || dropRow > int(presets.size())) {
        QLXLog(kQLXLogFlagWarning, kQLXLogAsync, "Refused a preset drop: row %@ to %@", QString::number(fromRow),
               QString::number(dropRow));
        return false;
    }
    manager.movePreset(presets[size_t(fromRow)], dropRow);
    return true;
}

void PresetTable::editName(int row)
{
    QListWidgetItem *cell = item(row);
    if (!cell)
        return;
    if (PresetTableCellView *view = cellForRow(row)) {
        setCurrentItem(cell);
        scrollToItem(cell);
        view->editName();
        return;
    }
    cell->setFlags(cell->flags() | Qt::ItemIsEditable);
    setCurrentItem(cell);
    editItem(cell);
}

QMimeData *PresetTable::mimeData(const QList<QListWidgetItem *> &items) const
{
    if (items.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setData(kPasteboardPresetType, dragDataForRow(row(items.first())));
    return data;
}

QStringList PresetTable::mimeTypes() const { return {kPasteboardPresetType}; }

Qt::DropActions PresetTable::supportedDropActions() const { return Qt::MoveAction; }

bool PresetTable::dropIsBetweenRows(QDropEvent *event, int *dropRow) const
{
    // Only our own rows, dragged inside this list.
    if (event->source() != this || !event->mimeData()->hasFormat(kPasteboardPresetType))
        return false;
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) {
        *dropRow = count();
        return true;
    }
    const QRect rect = visualRect(index);
    const int margin = qMax(2, rect.height() / 4);
    if (position.y() - rect.top() < margin) {
        *dropRow = index.row();
        return true;
    }
    if (rect.bottom() - position.y() < margin) {
        *dropRow = index.row() + 1;
        return true;
    }
    return false; // onto the row itself
}

void PresetTable::dragMoveEvent(QDragMoveEvent *event)
{
    int dropRow = -1;
    QListWidget::dragMoveEvent(event);
    if (dropIsBetweenRows(event, &dropRow)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void PresetTable::dropEvent(QDropEvent *event)
{
    int dropRow = -1;
    if (!dropIsBetweenRows(event, &dropRow) || !acceptDrop(event->mimeData()->data(kPasteboardPresetType), dropRow)) {
        event->ignore();
        return;
    }
    // The manager moved the preset; the list follows it, not Qt's own move.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void PresetTable::contextMenuEvent(QContextMenuEvent *event)
{
    if (!isEnabled())
        return;
    const QModelIndex index = indexAt(event->pos());
    m_clickedRow = index.isValid() ? index.row() : -1;
    if (contextMenuHandler)
        contextMenuHandler(m_clickedRow, event->globalPos());
    m_clickedRow = -1;
}
