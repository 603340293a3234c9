#pragma once
// A row-major grid of tool buttons with a fixed number of columns. Tool
// items (ToolPaletteItem) form one selection group: pushing a tool that
// stays down turns the others off, and every tool then calls its own
// action. Other buttons (addButton) sit in the rows but take no part in the
// selection; only a button whose class is exactly QPushButton is laid out as
// such, anything else is laid out like a tool item.
//
// Layout: every redraw rebuilds the palette's constraints from scratch in
// visual-format strings, the items named by their identifiers (objectName):
// each row is pinned at both ends with the column spacing between
// neighbours (8 more before a plain button), each column stacks its tool
// items from the top edge, each exactly toolItemHeight high, and with more
// than one row the gap below the last row is at least the spacing. Widths
// come from the items' size hints. Redraw requests are coalesced: any
// number made while one is pending cause one rebuild, 0.1 s after the
// first.
//
// Identifiers are unique within a palette; adding a second item with an
// identifier already present throws plat::Exception "DuplicateItem" and
// leaves the palette unchanged (the item is not taken).
//
// Threads: the main thread (widgets). queueRedraw may be called from any
// thread; off the main thread it is passed to the main queue.
#include "QLXSharedEditingExport.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class QAbstractButton;
class QTimer;
class ToolPaletteItem;

class QLXSHAREDEDITING_EXPORT ToolPalette : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDefaultToolItemSize = 32;
    // The delay between the first redraw request and the rebuild.
    static constexpr int kRedrawDelayMilliseconds = 100;
    // The extra gap before a plain button.
    static constexpr int kPlainButtonExtraGap = 8;

    // A new palette: the columns, items 32 x 32, no spacing, the first tool
    // item added turned on.
    static ToolPalette *paletteWithColumns(int columns, QWidget *parent = nullptr);

    // A palette without columns; paletteWithColumns is how palettes are made.
    explicit ToolPalette(QWidget *parent = nullptr);
    ~ToolPalette() override;

    // Adds a tool item: the palette becomes its parent and its palette, the
    // item's clicks come to toolPaletteItemClicked. When the palette is
    // empty and selectedFirstItemWhenAdding is on, the item is turned on and
    // its click handled (its action runs once) before it is listed.
    void addPaletteItem(ToolPaletteItem *item);
    // Adds a plain button, which keeps its own clicks and actions.
    void addButton(QAbstractButton *button);
    // The action of every tool item: a disabled sender or one that is no tool
    // item is ignored; a tool that stays down is selected (the others turned
    // off); then the tool's own action runs.
    void toolPaletteItemClicked(QObject *sender);

    // The first tool item with the identifier; plain buttons never answer.
    ToolPaletteItem *itemWithIdentifier(const QString &identifier) const;
    // Turns every tool off and selects the one with the identifier (no action
    // runs). An unknown identifier changes nothing.
    void selectItemWithIdentifier(const QString &identifier);
    // Turns every tool off, then sets the item's state and highlight.
    void setStateOfItem(ToolPaletteItem *item, bool on);

    // Marks the palette for painting and rebuilds its constraints.
    void setNeedsDisplay(bool needsDisplay);
    // Asks for a coalesced redraw.
    void queueRedraw();
    bool isRedrawPending() const;

    // The constraint formats of the current items, in the order they are
    // installed: rows, then columns.
    QStringList layoutFormats() const;
    // Rebuilds the constraints from the items.
    virtual void reconstructConstraints();

    // Whether the palette lays the item out as a plain button.
    static bool isPlainButton(const QWidget *item);

    // --- Properties ---------------------------------------------------------
    QList<QAbstractButton *> items() const;
    int numItems() const { return int(m_items.size()); }
    int columnsWide() const { return m_columnsWide; }
    void setColumnsWide(int columns) { m_columnsWide = columns; }
    int columnSpacing() const { return m_columnSpacing; }
    void setColumnSpacing(int spacing) { m_columnSpacing = spacing; }
    int toolItemWidth() const { return m_toolItemWidth; }
    void setToolItemWidth(int width) { m_toolItemWidth = width; }
    int toolItemHeight() const { return m_toolItemHeight; }
    void setToolItemHeight(int height) { m_toolItemHeight = height; }
    bool selectedFirstItemWhenAdding() const { return m_selectedFirstItemWhenAdding; }
    void setSelectedFirstItemWhenAdding(bool selects) { m_selectedFirstItemWhenAdding = selects; }
    // Kept for clients; the palette itself never sets or reads it (the
    // selection is the tool items' on-state).
    ToolPaletteItem *selectedItem() const;
    void setSelectedItem(ToolPaletteItem *item);

private:
    void preventDuplicateIdentifiers(QAbstractButton *item) const;
    QList<ToolPaletteItem *> toolItems() const;
    QString layoutName(QAbstractButton *item) const;
    void performQueuedRedraw();

    QList<QPointer<QAbstractButton>> m_items;
    int m_columnsWide = 0;
    int m_columnSpacing = 0;
    int m_toolItemWidth = 0;
    int m_toolItemHeight = 0;
    bool m_selectedFirstItemWhenAdding = true;
    QPointer<ToolPaletteItem> m_selectedItem;
    QTimer *m_redrawTimer = nullptr;
};
