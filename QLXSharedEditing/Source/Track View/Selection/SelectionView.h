#pragma once
// The widget of a range selector: it lies over the timeline's tracks and
// hosts the selector's layers in its one subview, the centre view. A press
// on a shown handle starts a trim of that handle, the drag adjusts it and the
// release ends it; a press anywhere else in the strip goes to the event
// delegate as a plain click. Every press and release posts
// kSelectionBeganDrag / kSelectionEndedDrag with the widget as object.
//
// The widget takes the pointer only where the selector is drawn: the two
// handles and the frame's bars (and, for selectors that colour the inside of
// their selection, that inside), so the tracks under the open middle keep
// their clicks, cursors and drags.
//
// Threads: main thread only (widgets).
#include "QLXSharedEditingExport.h"

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include <memory>
#include <vector>

class SelectionViewController;
class SelectionViewEventNotification;

QLXSHAREDEDITING_EXPORT extern const QString kSelectionBeganDrag; // "kSelectionBeganDrag"
QLXSHAREDEDITING_EXPORT extern const QString kSelectionEndedDrag; // "kSelectionEndedDrag"

class QLXSHAREDEDITING_EXPORT SelectionView : public QWidget
{
    Q_OBJECT

public:
    explicit SelectionView(QWidget *parent = nullptr);
    ~SelectionView() override;

    std::shared_ptr<SelectionViewController> selectionViewController() const { return m_controller.lock(); }
    void setSelectionViewController(const std::weak_ptr<SelectionViewController> &controller);
    std::shared_ptr<SelectionViewEventNotification> eventDelegate() const { return m_eventDelegate.lock(); }
    void setEventDelegate(const std::weak_ptr<SelectionViewEventNotification> &delegate);

    bool inDrag() const { return m_inDrag; }
    bool isLeftHandle() const { return m_isLeftHandle; }
    // The pointer at the press, in window coordinates.
    QPointF startOfDrag() const { return m_startOfDrag; }

    // Pointer areas over the shown handles (centre-view coordinates): the
    // resize cursor is shown inside them.
    void setTrackingAreas(std::vector<QRect> areas);
    const std::vector<QRect> &trackingAreas() const { return m_trackingAreas; }
    // Where the widget takes the pointer; recomputed after each layout of
    // the handles.
    void updatePointerRegion();

    // A press at the point (widget coordinates, window position given) as
    // the mouse-down handling does it; answers whether a handle took it.
    // The widget then takes the rest of the pointer drag under way.
    bool beginDragAt(const QPointF &pointInView, const QPointF &pointInWindow);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool handlePress(const QPointF &pointInView, const QPointF &pointInWindow);
    void updateCursorAt(const QPointF &pointInView);

    std::weak_ptr<SelectionViewController> m_controller;
    std::weak_ptr<SelectionViewEventNotification> m_eventDelegate;
    bool m_inDrag = false;
    bool m_isLeftHandle = false;
    bool m_grabbed = false;
    QPointF m_startOfDrag;
    std::vector<QRect> m_trackingAreas;
    bool m_insideTrackingArea = false;
};
