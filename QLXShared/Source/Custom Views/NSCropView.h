#pragma once
// An overlay on which the user chooses a rectangle by dragging its corners
// or moving it as a whole. Outside the rectangle the view is darkened, the
// outline is drawn as marching ants (the dash phase advances at every draw;
// a repaint timer redraws ten times a second while cropping is enabled) and
// four square handles mark the corners. The owner reads croppingRect() when
// it needs the choice; subclasses hook the repaint ticks, every drag and the
// final rectangle of each drag through the virtual functions.
//
// Three coordinate spaces, all with y growing upwards:
// - screen: desktop points (origin at the bottom-left of the primary
//   display), the argument of setCroppingRect();
// - window: points from the bottom-left corner of the tracking window
//   (trackingRectsWindow()); the stored rectangle, the pointer's location
//   in mouse handling and the argument of setCroppingRectAndRedrawRectInPixels();
// - view: points from the bottom-left corner of viewForTrackingRects(); the
//   hit areas, the argument of setCroppingRectAndRedrawRectInPoints() and
//   all drawing.
// Window and view agree when the view fills its window from the window's
// origin, which is how the view is meant to be placed.
//
// The nine hit areas (view coordinates, crop rectangle (x, y, w, h), handle
// hw x hh): 0 bottom-left, 1 bottom-right, 2 top-right, 3 top-left corner
// (crosshair cursor; drag modes 3, 5, 4, 2), 4 interior, 5 bottom edge,
// 6 top edge, 7 left edge, 8 right edge (open hand; drag mode 1).
//
// Threads: main thread only: a widget driven by the event loop; the repaint
// timer runs there.
#include "QLXSharedExport.h"

#include <QtCore/QRectF>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>

#include <array>

class QPainter;

class QLXSHARED_EXPORT NSCropView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kAreaCount = 9;
    static constexpr int kRepaintIntervalMs = 100;
    static constexpr float kEnabledAlpha = 0.75f;

    // Drag modes.
    enum Corner { None = 0, Move = 1, TopLeft = 2, BottomLeft = 3, TopRight = 4, BottomRight = 5 };

    explicit NSCropView(QWidget *parent = nullptr);
    ~NSCropView() override;

    // Override points.
    virtual int cropLineWidth() const { return 2; }
    virtual float alpha() const { return m_alpha; }
    virtual bool aliasOnRect() const { return true; }
    virtual QWidget *viewForTrackingRects() { return this; }
    virtual QWidget *trackingRectsWindow() { return window(); }

    // Rounds the rectangle (screen coordinates) down to whole window points
    // and applies it.
    void setCroppingRect(QRectF screenRect);
    // Window coordinates; false without a window.
    bool setCroppingRectAndRedrawRectInPixels(QRectF windowRect);
    // View coordinates: stores the rectangle, recomputes the hit areas and
    // redraws the union of the old and new rectangle plus one handle's
    // margin. False (nothing changes) while the view is in no shown window.
    bool setCroppingRectAndRedrawRectInPoints(QRectF viewRect);
    // Window coordinates.
    QRectF croppingRect() const { return m_croppingRect; }
    QRectF croppingRectForView();

    bool croppingEnabled() const { return m_croppingEnabled; }
    // On: one repaint timer (enabling again keeps the running one), alpha
    // 0.75, mouse-moved events, hit areas. Off: no timer, no hit areas.
    void setCroppingEnabled(bool enabled);

    bool drawInsideRect() const { return m_drawInsideRect; }
    void setDrawInsideRect(bool drawInside) { m_drawInsideRect = drawInside; }
    int handleWidth() const { return m_handleWidth; }
    void setHandleWidth(int width) { m_handleWidth = width; }
    int handleHeight() const { return m_handleHeight; }
    void setHandleHeight(int height) { m_handleHeight = height; }

    // Recomputes the hit areas from croppingRectForView() and re-installs
    // their tracking (resetCursorRects()).
    void resetTrackingRects();
    // Re-installs the tracking areas: new tags while cropping is enabled,
    // none while it is disabled.
    void resetCursorRects();

    // The view's frame in window coordinates: the limits of a drag.
    QRectF getFrameSizeInPixels();

    // Mouse handling in the terms above; the widget's mouse events feed these.
    void mouseEntered(int trackingNumber);
    void mouseExited();
    void mouseDown(QPointF windowLocation);
    void mouseUp();
    // deltaY grows downwards, as the pointer's screen movement.
    void mouseDragged(QPointF windowLocation, double deltaX, double deltaY);

    // Applies the rectangle (view coordinates) a drag computed.
    virtual bool setCroppingRectFromMouseDrag(QRectF viewRect);
    // Hooks: every repaint tick while enabled; every drag event.
    virtual void repaintTimerFired() {}
    virtual void mouseDraggedFired() {}

    // The repaint timer's action.
    void doRepaint();

    // State, for subclasses and inspection.
    QRectF cornerRect(int index) const { return m_cornerRects.at(std::size_t(index)); }
    int trackingTag(int index) const { return m_trackingTags.at(std::size_t(index)); }
    int theCorner() const { return m_theCorner; }
    bool isMouseDown() const { return m_isMouseDown; }
    bool allowDrag() const { return m_allowDrag; }
    int phase() const { return m_phase; }
    QRectF unionRect() const { return m_unionRect; }
    bool isRepaintTimerActive() const { return m_repaintTimer.isActive(); }

protected:
    // Draws one handle.
    virtual void drawCorner(QPainter &painter, QRectF corner);
    // Draws the overlay into the painter, set up in view coordinates (y up).
    virtual void drawRect(QPainter &painter, QRectF dirtyRect);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // Conversions between the spaces (rectangles keep their size at unit scale).
    QPointF windowPointFromView(QPointF viewPoint);
    QPointF viewPointFromWindow(QPointF windowPoint);
    QRectF windowRectFromView(QRectF viewRect);
    QRectF viewRectFromWindow(QRectF windowRect);
    QPointF windowPointFromScreen(QPointF screenPoint);
    QPointF windowPointFromWidget(QPointF widgetPoint);
    // A view rectangle marked for redrawing.
    void setNeedsDisplayInRect(QRectF viewRect);

private:
    void updateHitAreas();
    int areaAt(QPointF viewPoint) const;
    void updateTracking(QPointF viewPoint);
    static int dragModeOfArea(int index);
    void dragCorner(QRectF &a, QRectF b, QRectF f, QPointF p) const;
    bool hasShownWindow();

    QRectF m_croppingRect;
    int m_handleWidth = 10;
    int m_handleHeight = 10;
    std::array<QRectF, kAreaCount> m_cornerRects {};
    std::array<int, kAreaCount> m_trackingTags {};
    int m_nextTrackingTag = 1;
    int m_areaUnderPointer = -1;
    bool m_isMouseDown = false;
    bool m_allowDrag = false;
    int m_theCorner = None;
    QTimer m_repaintTimer;
    bool m_croppingEnabled = false;
    float m_alpha = 0.0f;
    int m_phase = 0;
    bool m_drawInsideRect = false;
    QRectF m_unionRect;
    QPointF m_lastGlobalPosition;
};
