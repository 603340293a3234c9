#pragma once
// A segue to a scene of another storyboard that presents the controller as
// a popover next to `positioningRect` of `positioningView` (the source's
// view when none is set), at `preferredEdge` (default the minimum-Y edge,
// below the rectangle) with `behavior` (default transient: it closes when
// the user works elsewhere). Whoever prepares the segue sets the view and
// rectangle.
//
// Threads: the main thread.
#include "QLXSharedModernExport.h"

#include "QLXSharedModern/Segues/StoryboardSegueAsModal.h"
#include "QLXSharedModern/ViewControllers/ViewController.h"

#include <QtCore/QPointer>
#include <QtCore/QRectF>

#include <QtWidgets/QWidget>

class QLXSHAREDMODERN_EXPORT StoryboardSegueAsPopover : public StoryboardSegueAsModal
{
public:
    StoryboardSegueAsPopover(QString identifier, std::shared_ptr<ViewController> source,
                             const std::shared_ptr<StoryboardLink> &destination);
    ~StoryboardSegueAsPopover() override;

    void perform() override;

    QRectF positioningRect() const { return m_positioningRect; }
    void setPositioningRect(const QRectF &rect) { m_positioningRect = rect; }
    quint64 preferredEdge() const { return m_preferredEdge; }
    void setPreferredEdge(quint64 edge) { m_preferredEdge = edge; }
    qint64 behavior() const { return m_behavior; }
    void setBehavior(qint64 behavior) { m_behavior = behavior; }
    QWidget *positioningView() const { return m_positioningView.data(); }
    void setPositioningView(QWidget *view) { m_positioningView = view; }

private:
    QRectF m_positioningRect;
    quint64 m_preferredEdge = ViewController::kMinYEdge;
    qint64 m_behavior = ViewController::kTransient;
    QPointer<QWidget> m_positioningView;
};
