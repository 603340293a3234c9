#pragma once
// The cell of a tool palette item: keeps the etch flag and the colour of the
// bar under the icon, the highlight, and the button type and bezel the item
// was made with, and makes its item redraw whenever the highlight changes or
// the mouse is tracked. It draws nothing itself: the item's layers do.
//
// Threads: main thread only.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/BlackWindow/QLXControlCell.h"

#include <QtCore/QString>

#include <memory>

class SegmentColor;
class ToolPaletteItem;

class QLXSHAREDEDITING_EXPORT ToolPaletteCell : public QLXControlCell
{
    Q_OBJECT

public:
    // Attaches to the control (replacing any cell it had).
    explicit ToolPaletteCell(QWidget *control);
    ~ToolPaletteCell() override;

    // The cell of the control when it is a tool palette cell, else null.
    static ToolPaletteCell *cellOf(const QWidget *control);

    bool etchRightHandEdge() const { return m_etchRightHandEdge; }
    void setEtchRightHandEdge(bool etch);
    const std::shared_ptr<SegmentColor> &colourBar() const { return m_colourBar; }
    void setColourBar(const std::shared_ptr<SegmentColor> &colour);

    // The highlight set on the cell, or the press of the mouse on the control.
    bool isHighlighted() const;
    // Sets the highlight, then asks the item to refresh.
    void setHighlighted(bool highlighted);

    // Numbering as black_button_geometry's.
    int bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(int style) { m_bezelStyle = style; }
    quint64 buttonType() const { return m_buttonType; }
    // Also sets the highlight and show-state masks of the type.
    void setButtonType(quint64 type);
    int showsStateBy() const { return m_showsStateBy; }
    int highlightsBy() const { return m_highlightsBy; }
    bool isBordered() const { return m_bordered; }
    void setBordered(bool bordered) { m_bordered = bordered; }

    // Mouse tracking: each asks the item to refresh.
    void startTracking();
    void continueTracking();
    void stopTracking();

    // "Tool: <title>, Highlighted: <0|1>, " and the names of the show-state
    // mask's attributes, comma-separated.
    QString description() const;

protected:
    void beforeControlTracking(TrackingPhase phase) override;

private:
    void refreshControl() const;

    bool m_etchRightHandEdge = true;
    std::shared_ptr<SegmentColor> m_colourBar;
    bool m_highlighted = false;
    int m_bezelStyle = 0;
    quint64 m_buttonType = 0;
    int m_showsStateBy = 0;
    int m_highlightsBy = 0;
    bool m_bordered = true;
};
