#pragma once
// The view that fills the area-selection overlay and turns the mouse into a
// selection rectangle. It keeps the selection in desktop coordinates
// (points, origin at the bottom-left of the primary display, y up), hosts
// the layers that show it (the SelectionLayer draws the dimmed surround,
// outline and handles and does the dragging arithmetic), keeps the pointer
// on the selection's display while a drag is under way, chooses the cursor,
// and, with window discovery on, makes the window under the mouse the
// selection. The view's own coordinates (its layer space: bottom-left, y
// up) are its display's, as the overlay window covers a display from its
// origin.
//
// Holding Alt (the Option key) in area mode selects the window under the
// mouse; releasing it returns to free selection.
//
// Threads: main thread only. The window-list timer ticks on a global queue
// and hands its refresh to the main queue.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Selection/SelectionLayer.h"

#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QVariantList>

#include <memory>

class QLXDispatchTimer;

class QLXSHAREDMODERN_EXPORT AreaSelectionManagerDelegate
{
public:
    virtual ~AreaSelectionManagerDelegate();
    // After every handled mouse move: the selection in view coordinates.
    virtual void selectionAreaUpdated(const QRectF &viewRect) = 0;
    // After a new selection rectangle was taken.
    virtual void selectionAreaEndOfSelectionProcess() = 0;
};

class QLXSHAREDMODERN_EXPORT AreaSelectionManager : public plat::LayerHostWidget
{
public:
    static const QString kWindowListUpdaterName; // "com.quillobrantex.vortiq.selectarea.windowlistupdater"

    explicit AreaSelectionManager(QWidget *parent = nullptr);
    ~AreaSelectionManager() override;

    // Held as a plain pointer: the owner clears it before it goes.
    void setSelectionDelegate(AreaSelectionManagerDelegate *delegate) { m_delegate = delegate; }
    AreaSelectionManagerDelegate *selectionDelegate() const { return m_delegate; }

    // The manager reacts to the mouse only while enabled; its layers show
    // only then.
    bool isSelectionEnabled() const { return m_enabled; }
    void setSelectionEnabled(bool enabled);
    bool forceApplicationWindowSelection() const { return m_forceApplicationWindowSelection; }
    void setForceApplicationWindowSelection(bool force);
    bool disableApplicationWindowSelection() const { return m_disableApplicationWindowSelection; }
    void setDisableApplicationWindowSelection(bool disable) { m_disableApplicationWindowSelection = disable; }
    bool disableDraggingAndResizing() const { return m_disableDraggingAndResizing; }
    void setDisableDraggingAndResizing(bool disable) { m_disableDraggingAndResizing = disable; }
    bool draggingOrClickInProgress() const { return m_draggingOrClickInProgress; }
    bool selectAreaUsingWindowDiscovery() const { return m_selectAreaUsingWindowDiscovery; }
    void setSelectAreaUsingWindowDiscovery(bool use);
    const QVariantList &windowList() const { return m_windowList; }
    bool hasWindowList() const { return m_hasWindowList; }
    void updateWindowList();
    bool hasWindowListUpdater() const { return m_windowListUpdater != nullptr; }

    QRectF selectionAreaInGlobalCoords() const { return m_selectionAreaInGlobalCoords; }
    void setSelectionAreaInGlobalCoords(const QRectF &rect) { setSelectionArea(rect, false); }
    void setSelectionArea(const QRectF &globalRect, bool animated);
    QSizeF minSelectionSize() const { return m_minSelectionSize; }
    void setMinSelectionSize(QSizeF size) { m_minSelectionSize = size; }

    QRectF constrainFrame(const QRectF &frame, bool draggingACorner, bool heightGrowsDownwards = false) const;
    // The selection layer's frame becomes the selection.
    void updateSelectionArea();
    // Every mouse move (also drags and Alt changes).
    void updateSelectedWindow();
    bool mouseIsOverDragHandle();
    void updateMouseCursor();
    // The mouse in the selection box layer's coordinates.
    QPointF mouseLocationInViewCoordinates() const;

    // Appearance, passed to the selection box layer.
    void setKeepAspectRatio(bool keep);
    void setLineWidth(double width);
    void setShowLineShadow(bool show);
    void setUseDashedLine(bool dashed);
    void setUseSmallHandles(bool small);
    void setDimLinesAndHideHandlesOnDrag(bool dim);
    void setUnselectedAreaDarkness(float darkness);
    void setHeadingHeight(float height);
    float layerOpacity() const;
    void setLayerOpacity(float opacity);

    plat::LayerPtr backgroundLayer() const { return m_backgroundLayer; }
    plat::LayerPtr selectionLayer() const { return m_selectionLayer; }
    std::shared_ptr<SelectionLayer> selectionBoxLayer() const { return m_selectionBoxLayer; }

    // Removes the Alt monitor and the timer, cleans up the selection box layer.
    void cleanUp();

    // The view's bottom-left corner in desktop points.
    QPointF viewOriginInDesktop() const;
    // The size of the display the view's window is on (the view's size
    // when it is on none).
    QSizeF displaySize() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    class Constrainer;

    void keepPointerOnSelectionDisplay();
    void selectWindowUnderMouse(QPointF mouseDesktop);
    QRectF viewRectFromGlobal(const QRectF &globalRect) const;

    AreaSelectionManagerDelegate *m_delegate = nullptr;
    bool m_enabled = true;
    bool m_forceApplicationWindowSelection = false;
    bool m_disableApplicationWindowSelection = false;
    bool m_disableDraggingAndResizing = false;
    bool m_draggingOrClickInProgress = false;
    bool m_selectAreaUsingWindowDiscovery = false;
    bool m_monitorInstalled = false;
    QRectF m_selectionAreaInGlobalCoords;
    QSizeF m_minSelectionSize {32, 32};
    QVariantList m_windowList;
    bool m_hasWindowList = false;
    std::shared_ptr<QLXDispatchTimer> m_windowListUpdater;
    plat::LayerPtr m_backgroundLayer;
    plat::LayerPtr m_selectionLayer;
    std::shared_ptr<SelectionLayer> m_selectionBoxLayer;
    std::shared_ptr<Constrainer> m_constrainer;
};
