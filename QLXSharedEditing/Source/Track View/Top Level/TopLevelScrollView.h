#pragma once
// The track area's vertical scrolling. The scroll area is the clip layer
// ("scroll") of the timeline view; its document is the track groups'
// container layer, always exactly as wide as the clip (the timeline moves in
// time through its visible range, never sideways here) and as tall as all
// groups, at least the visible height. The part shown is kept as the
// document y of the clip's bottom edge (document coordinates, y up),
// clamped to the document: no elasticity.
//
// Vertical wheel and trackpad scrolling move it; a vertical scroller laid
// over the clip's right edge shows where, and hides itself while the whole
// document is visible. Changes of the track heights (the redraw reasons of
// RedrawReason::flagsRepresentingChangesToTrackHeight, priority 20) lay the
// document out again.
//
// Threads: main thread; redraw deliveries hop to the main queue.
#include "QLXSharedEditingExport.h"

#include "QLXSharedEditing/Source/RedrawNotification/RedrawQueueObserver.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <memory>

class BlackScroller;
class QWheelEvent;
class TimelinesContainerInterface;

namespace plat {
class Layer;
class LayerHostWidget;
} // namespace plat

class QLXSHAREDEDITING_EXPORT TopLevelScrollView : public QObject,
                                                   public RedrawQueueObserver,
                                                   public std::enable_shared_from_this<TopLevelScrollView>
{
    Q_OBJECT

public:
    static constexpr int kScrollerWidth = 10;
    static constexpr int kRedrawPriority = 20;

    // A scroll area over the clip layer shown by the host widget.
    static std::shared_ptr<TopLevelScrollView> create(plat::LayerHostWidget *host,
                                                      std::shared_ptr<plat::Layer> clipLayer);
    ~TopLevelScrollView() override;

    // Registers on the redraw queue (once).
    void awakeFromNib();
    void setController(const std::weak_ptr<TimelinesContainerInterface> &controller);
    std::shared_ptr<TimelinesContainerInterface> controller() const { return m_controller.lock(); }
    std::shared_ptr<plat::Layer> clipLayer() const { return m_clip; }
    std::shared_ptr<plat::Layer> documentView() const;

    // Height: the ruler's thickness and all groups; no intrinsic width (-1).
    QSizeF intrinsicContentSize() const;
    int minimumHeight() const;
    void setRulerThickness(double thickness) { m_rulerThickness = thickness; }

    // Lays the document out in the clip again: width of the clip, height of
    // the groups, shown part clamped; places the scroller.
    void updateConstraints();
    double visibleY() const { return m_visibleY; }
    // The visible part of the document (document coordinates, y up).
    QRectF documentVisibleRect() const;
    void setDocumentOffset(double visibleY);
    double documentHeight() const;

    // Vertical only: horizontal swipes belong to the timeline view.
    static bool wantsScrollEventsForSwipeTrackingOnAxis(Qt::Orientation axis) { return axis == Qt::Vertical; }
    // Scrolls by the event's vertical movement; false when it moved nothing.
    bool scrollWheel(const QWheelEvent &event);
    BlackScroller *verticalScroller() const { return m_scroller.data(); }

    void redrawQueueNotification(const RedrawReasonPtr &reason) override;
    QStringList redrawObserverClassNames() const override;
    void cleanUp();

private:
    TopLevelScrollView(plat::LayerHostWidget *host, std::shared_ptr<plat::Layer> clipLayer);
    void updateScroller();

    QPointer<plat::LayerHostWidget> m_host;
    std::shared_ptr<plat::Layer> m_clip;
    std::weak_ptr<TimelinesContainerInterface> m_controller;
    QPointer<BlackScroller> m_scroller;
    double m_visibleY = 0;
    double m_rulerThickness = 0;
    bool m_registered = false;
    bool m_updatingScroller = false;
};
