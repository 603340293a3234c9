#pragma once
// A timeline layer that takes mouse events handed down the layer tree (the
// timeline's top view starts the walk) and shows a tooltip after a delay.
// Tooltips are placed in the nearest ancestor above the superlayer named
// "toolTipTarget" (the top view's layer); without one they are made but
// never shown.
//
// The mouse location, the hit test and the tooltip search are those of the
// base library's CALayerWithEvents, so both kinds of event layer answer
// alike; this one adds the window's scale, the walk into every depth of the
// tree and the delayed tooltip.
//
// Threads: main thread only. The delayed show is a block on the main queue
// that checks a cancel flag the hide sets, so a hide before the delay ends
// shows nothing.
#include "QLXSharedEditingExport.h"

#include "QLXShared/Source/Layers/EventAwareLayer.h"
#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <atomic>
#include <memory>
#include <mutex>

class QLXTextLayer;

class QLXSHAREDEDITING_EXPORT LayerWithEvents : public ScaleAwareLayer, public EventAwareLayer
{
public:
    // Seconds before a requested tooltip appears.
    static constexpr double kTooltipDelaySeconds = 1.2;
    // Point size of small control texts (tooltips, button labels).
    static constexpr double kSmallSystemFontSize = 11.0;

    LayerWithEvents();
    ~LayerWithEvents() override;

    // The four event calls pass the event on to the sublayers (depth first).
    bool mouseDown(const QMouseEvent &event) override;
    bool mouseUp(const QMouseEvent &event) override;
    bool mouseDragged(const QMouseEvent &event) override;
    bool mouseMoved(const QMouseEvent &event) override;
    bool propagate(const LayerEventSelector &selector, const QMouseEvent &event);

    // The event's position in this layer; throws plat::Exception
    // CALayerWithEvents::kNoViewExceptionName when no widget shows the tree.
    QPointF mouseLocationInLayerCoords(const QMouseEvent &event);
    // Inside the bounds and, with a superlayer, inside the superlayer's too.
    bool eventWithinLayerFrame(const QMouseEvent &event);
    // The same for the mouse handlers: a layer no widget shows ("NoView")
    // has the event outside it.
    bool eventWithinLayerFrameOrOutside(const QMouseEvent &event);

    void showTooltipSoon();
    void hideTooltip();
    plat::LayerPtr findTargetTooltipLayer() const;
    virtual QString tooltipString() const;
    QString toolTipForPoint(const QPointF &pointInLayer) const;

    QString tooltip() const;
    void setTooltip(const QString &tooltip);
    QWidget *owningWindow() const;
    void setOwningWindow(QWidget *window);
    std::shared_ptr<QLXTextLayer> tooltipLayer() const { return m_tooltipLayer; }

private:
    mutable std::mutex m_mutex; // leaf: the tooltip text and the window
    QString m_tooltip;
    QPointer<QWidget> m_owningWindow;
    std::shared_ptr<QLXTextLayer> m_tooltipLayer;
    std::shared_ptr<std::atomic<bool>> m_tooltipCancelled;
};
