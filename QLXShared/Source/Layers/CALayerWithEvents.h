#pragma once
// A layer that hands mouse events on to its sublayers that take them and
// answers tool tips for points. Mouse positions are found through the
// widget that shows the layer's tree (plat::LayerHostWidget).
//
// The location, hit test and tool tip search also exist for any layer, so
// that other event layers (the timeline's, which take their scale from the
// window) answer exactly as this one does.
//
// Threads: main thread only.
#include "QLXSharedExport.h"
#include "QLXShared/Source/Layers/EventAwareLayer.h"

#include "Platform/Layers/Layer.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <optional>

class QLXSHARED_EXPORT CALayerWithEvents : public plat::Layer, public EventAwareLayer
{
public:
    // Name and reason of the exception thrown when no widget shows the tree.
    static const QString kNoViewExceptionName; // "NoView"

    CALayerWithEvents();
    static std::shared_ptr<CALayerWithEvents> layer();

    // The event's position in this layer's coordinates. Throws
    // plat::Exception "NoView" when no widget shows the tree.
    QPointF mouseLocationInLayerCoords(const QMouseEvent &event);
    // The position lies in this layer's bounds and, with a superlayer, also
    // in the superlayer's bounds (a part clipped away does not count).
    bool eventWithinLayerFrame(const QMouseEvent &event);
    // Offers the event to the direct sublayers, in order; the first event-
    // aware one that takes it ends the walk with true.
    bool propagate(const LayerEventSelector &selector, const QMouseEvent &event);

    bool mouseDown(const QMouseEvent &event) override;
    bool mouseUp(const QMouseEvent &event) override;
    bool mouseDragged(const QMouseEvent &event) override;
    bool mouseMoved(const QMouseEvent &event) override;

    // The event's position in the layer's coordinates, through the widget
    // that shows the layer's tree. Throws plat::Exception "NoView" when no
    // widget shows it.
    static QPointF mouseLocationInLayer(plat::Layer &layer, const QMouseEvent &event);
    // The position lies in the layer's bounds and, with a superlayer, also in
    // the superlayer's bounds. A point on the minimum edges is inside, on the
    // maximum edges outside. Throws "NoView" as above.
    static bool eventWithinFrameOfLayer(plat::Layer &layer, const QMouseEvent &event);
    // The tooltip of the first sublayer of `layer` (in order) that is a
    // CALayerWithEvents and whose frame holds the point (minimum edges in,
    // maximum edges out), which may be empty; nothing when none does.
    static std::optional<QString> tooltipOfSublayerAt(const plat::Layer &layer, const QPointF &pointInLayer);

    // The tool tip of this layer; subclasses may compute one.
    virtual QString tooltipString() const;
    // The tool tip of the first sublayer (in order) that is a
    // CALayerWithEvents and whose frame holds the point (its tooltip, which
    // may be empty); else this layer's tooltipString.
    QString toolTipForPoint(const QPointF &pointInLayer) const;

    QString tooltip() const;
    void setTooltip(const QString &tooltip);
    QWidget *owningWindow() const;
    void setOwningWindow(QWidget *window);

protected:
    CALayerWithEvents(const CALayerWithEvents &other);
    plat::LayerPtr makeCopy() const override;

private:
    mutable std::mutex m_mutex;
    QString m_tooltip;
    QPointer<QWidget> m_owningWindow;
};
