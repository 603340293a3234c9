#pragma once
// Draws and edits the chosen rectangle of the area-selection overlay: dims
// everything outside it, outlines it, shows eight circular handles on its
// corners and edge midpoints, and turns the mouse-down, drag and mouse-up it
// is handed into moving the rectangle, resizing it by a handle, or drawing a
// new one. The rectangle is the frame of another layer, the selected layer;
// every new frame is first offered to the selectionInfoDelegate.
//
// Handles, by index (hit testing, cursors, placement, re-anchoring):
//   0 bottom-left  1 bottom-mid  2 bottom-right  3 right-mid
//   4 top-right    5 top-mid     6 top-left      7 left-mid
// the opposite handle being (index + 4) mod 8.
//
// Points are in the selection layer's space (y up), which is the host
// view's when the layer fills the view's root layer.
//
// Threads: main thread only (a layer), except the dashed line's timer,
// which ticks on a global queue and hands every step to the main thread.
// linePhase is atomic.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Selection/SelectionLayerCorner.h"
#include "QLXSharedModern/Selection/SelectionLayerDelegate.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QCursor>
#include <QtGui/QPainterPath>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class CGCorners;
class QLXDispatchTimer;

// Default handle diameter and gap between a handle's centre and the start
// of the outline, in points.
QLXSHAREDMODERN_EXPORT extern const int kCircleWidth; // 16
QLXSHAREDMODERN_EXPORT extern const int kCircleSpacing; // 12

class QLXSHAREDMODERN_EXPORT SelectionLayer : public plat::Layer, public plat::LayerDelegate
{
public:
    static const QString kPhaseChangeTimerName; // "com.quillobrantex.vortiq.selectarea.phasechange"
    static constexpr double kPhaseChangeIntervalSeconds = 0.05;

    // Use create(): it builds the tree, which needs the layer to be shared.
    SelectionLayer();
    ~SelectionLayer() override;
    static std::shared_ptr<SelectionLayer> create();

    // The unit points of the handles, in index order.
    static const std::array<QPointF, 8> &selectionAnchorPoints();
    // The diagonal resize cursors: bottom-left/top-right, bottom-right/top-left.
    static const QCursor &cornerCursor1();
    static const QCursor &cornerCursor2();

    // --- The mouse ------------------------------------------------------------
    // Starts a move, a handle resize or the drawing of a new rectangle, or
    // nothing. Always false.
    bool mouseDown(QPointF point);
    // Applies the drag so far (measured from its start) to the selected layer.
    void trackMouseMovement(QPointF point);
    // Ends the drag; true when one was in progress.
    bool mouseUp(QPointF point);

    // --- Handles and hit testing ------------------------------------------------
    // The handle under the point (the lowest index where they overlap);
    // clears every tested handle's highlight on the way.
    std::shared_ptr<SelectionLayerCorner> findCornerLayerUnderPoint(QPointF point);
    bool isOverSelectionHandle(QPointF point);
    bool isOverSelectionBoxLayer(QPointF point) const;
    // The cursor for the handle under the point (highlighting it, unless
    // small handles); nullopt over no handle.
    std::optional<QCursor> setCursorToCorrectForCorner(QPointF point);
    std::vector<std::shared_ptr<SelectionLayerCorner>> cornerLayers() const;
    std::vector<std::shared_ptr<SelectionLayerCorner>> cursorHandleSublayers();
    std::vector<QRectF> cursorHandleBounds();
    int indexOfHandle(const SelectionLayerCorner *handle) const;

    // --- Redrawing ----------------------------------------------------------------
    void trackSelectedLayer();
    // A rectangle in the selected layer's superlayer: redraws around it.
    void trackSelectedLayerRect(const QRectF &rect);
    // A rectangle in this layer: marks it, grown by circleWidth, in both
    // drawing layers.
    void refreshDisplay(const QRectF &rect);
    void enableSelectionBox();
    void disableSelectionBox();
    // Stops the dashed line's timer.
    void cleanUp();

    // --- Properties -----------------------------------------------------------------
    plat::LayerPtr selectedLayer() const { return m_selectedLayer; }
    void setSelectedLayer(const plat::LayerPtr &layer);
    std::shared_ptr<SelectionLayerCorner> selectedHandle() const { return m_selectedHandle; }
    bool isDraggingHandle() const { return m_isDraggingHandle; }
    bool isDrawingSelection() const { return m_drawingSelection; }
    bool canDrawSelectionArea() const { return m_canDrawSelectionArea; }
    void setCanDrawSelectionArea(bool can) { m_canDrawSelectionArea = can; }
    bool darkenAroundSelectionArea() const { return m_darkenAroundSelectionArea; }
    void setDarkenAroundSelectionArea(bool darken);
    float darkness() const { return m_darkness; }
    void setDarkness(float darkness);
    float insetFromTopForDarkSelectionArea() const { return m_insetFromTop; }
    void setInsetFromTopForDarkSelectionArea(float inset);
    bool showSelectionHandles() const { return m_showSelectionHandles; }
    void setShowSelectionHandles(bool show);
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);
    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color);
    bool showLineShadow() const { return m_showLineShadow; }
    void setShowLineShadow(bool show);
    bool useDashedLine() const { return m_useDashedLine; }
    void setUseDashedLine(bool dashed);
    double linePhase() const { return m_linePhase.load(); }
    void setLinePhase(double phase) { m_linePhase = phase; }
    bool useSmallHandles() const { return m_useSmallHandles; }
    void setUseSmallHandles(bool small);
    bool dimLinesAndHideHandlesOnDrag() const { return m_dimLinesAndHideHandlesOnDrag; }
    void setDimLinesAndHideHandlesOnDrag(bool dim);
    bool keepAspectRatio() const { return m_keepAspectRatio; }
    void setKeepAspectRatio(bool keep);
    float circleWidth() const { return m_circleWidth; }
    void setCircleWidth(float width);
    float spacing() const { return m_spacing; }
    void setSpacing(float spacing);
    std::shared_ptr<SelectionLayerDelegate> selectionInfoDelegate() const { return m_selectionInfoDelegate.lock(); }
    void setSelectionInfoDelegate(std::weak_ptr<SelectionLayerDelegate> delegate);
    bool hasPhaseChangeTimer() const { return m_phaseChangeTimer != nullptr; }
    plat::LayerPtr darkLayer() const { return m_darkLayer; }
    plat::LayerPtr linesAndHandlesLayer() const { return m_linesAndHandlesLayer; }
    double aspectRatio() const { return m_aspectRatio; }

    // --- Drawing (also used by tests) -----------------------------------------------
    // The eight points of the selected layer's bounds in this layer: for the
    // outline (inside) the top row and right column one point inward; whole
    // numbers. Null without a selected layer (the handles then vanish).
    std::unique_ptr<CGCorners> cornersForDrawing(bool inside);
    // The outline: four or eight separate segments (gaps at the handles).
    QPainterPath pathWithLines(const CGCorners &corners) const;
    QPointF pointAlongLine(int which, QPointF from, QPointF to) const;
    // The dimmed area: the strips outside the rectangle, each cut to `clip`.
    QPainterPath darkPath(const CGCorners &corners, const QRectF &clip) const;

    // plat::LayerDelegate: draws the dimming and the outline.
    void drawLayer(plat::Layer &layer, QPainter &painter) override;
    bool drawsLayer(const plat::Layer &layer) const override;

protected:
    void layoutSublayers() override;

private:
    void build();
    void transformForSelectedHandle(bool begin);
    void setupAspectRatio();
    QRectF constrainFrameToSomeKindOfBounds(const QRectF &frame, bool corner) const;
    void setHandlePositions(const CGCorners &corners);
    void redrawWithoutAnimation();
    void startPhaseChangeTimer();
    void cleanUpPhaseChangeTimer();
    void clearHighlights(const std::vector<std::shared_ptr<SelectionLayerCorner>> &handles) const;
    bool dragInProgress() const { return m_isDraggingHandle || m_drawingSelection; }

    // Drag state.
    double m_aspectRatio = 0.0;
    std::int32_t m_arMult = 0;
    QPointF m_dragBegin;
    QPointF m_dragBeginAnchorPoint;
    QPointF m_drawSelectionBeginAnchorPoint;
    QRectF m_dragBeginRect;
    bool m_dontChangeX = false;
    bool m_dontChangeY = false;
    bool m_drawingSelection = false;

    plat::LayerPtr m_selectedLayer;
    std::shared_ptr<SelectionLayerCorner> m_selectedHandle;
    bool m_isDraggingHandle = false;
    bool m_canDrawSelectionArea = true;
    bool m_darkenAroundSelectionArea = false;
    float m_darkness = 0.5f;
    float m_insetFromTop = 0.0f;
    bool m_showSelectionHandles = false;
    double m_lineWidth = 3.0;
    QColor m_lineColor {0, 255, 0};
    bool m_showLineShadow = true;
    bool m_useDashedLine = false;
    std::atomic<double> m_linePhase {0.0};
    bool m_useSmallHandles = false;
    bool m_dimLinesAndHideHandlesOnDrag = false;
    bool m_keepAspectRatio = false;
    float m_circleWidth = 16.0f;
    float m_spacing = 12.0f;
    std::weak_ptr<SelectionLayerDelegate> m_selectionInfoDelegate;
    std::shared_ptr<QLXDispatchTimer> m_phaseChangeTimer;
    plat::LayerPtr m_darkLayer;
    plat::LayerPtr m_linesAndHandlesLayer;
};
