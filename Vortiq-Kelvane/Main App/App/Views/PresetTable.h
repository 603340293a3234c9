#pragma once
// The preset list of the main window: one row per preset of the shared
// preset manager, the selected preset selected. Disabled with its rows in
// simple mode. Rows are reordered by dragging them between other rows of
// this same list: the drag carries only the row's index ("com.quillobrantex.
// presetType", a keyed archive of one number); a drop from anywhere else, a
// drop onto a row, an index out of range or a damaged archive is refused.
//
// Threads: the main thread.
#include "VortiqKelvaneAppExport.h"

#include <QtWidgets/QListWidget>

#include <functional>

class PresetTableCellView;

class VORTIQKELVANEAPP_EXPORT PresetTable : public QListWidget
{
public:
    static const QString kPasteboardPresetType; // "com.quillobrantex.presetType"

    explicit PresetTable(QWidget *parent = nullptr);

    // The row a context menu was opened on (-1: none).
    int clickedRow() const { return m_clickedRow; }
    void setClickedRow(int row) { m_clickedRow = row; }

    // The drag's data for a row, and the row a drag's data names (-1 when
    // the data is damaged or names no row of the list).
    static QByteArray dragDataForRow(int row);
    int rowFromDragData(const QByteArray &data) const;
    // Moves the preset of `fromRow` to the gap above `dropRow` (count: the end).
    bool acceptDrop(const QByteArray &data, int dropRow);

    // Puts the name of the row into editing; the edit renames the preset.
    void editName(int row);

    // Rebuilds the rows, one cell per preset of the shared preset manager,
    // with the selected preset's row current. Rows made while the list is
    // disabled come up disabled with their cells.
    void reloadData();
    // The cell of a row (null: none).
    PresetTableCellView *cellForRow(int row) const;

    // Called with the context menu for a row (-1: below the last row).
    std::function<void(int row, const QPoint &globalPosition)> contextMenuHandler;

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void updateCellBackgroundStyles();
    bool dropIsBetweenRows(QDropEvent *event, int *dropRow) const;
    int m_clickedRow = -1;
};
