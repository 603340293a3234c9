#include "QLXShared/Source/Layers/CALayerWithEvents.h"

#include "QLXShared/Source/Layers/LayerAdditions.h"

#include "Platform/Foundation/Exception.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtGui/QMouseEvent>

const QString CALayerWithEvents::kNoViewExceptionName = QStringLiteral("NoView");

CALayerWithEvents::CALayerWithEvents() = default;

CALayerWithEvents::CALayerWithEvents(const CALayerWithEvents &other)
    : plat::Layer(other)
    , EventAwareLayer()
    , m_tooltip(other.tooltip())
    , m_owningWindow(other.owningWindow())
{}

std::shared_ptr<CALayerWithEvents> CALayerWithEvents::layer() { return std::make_shared<CALayerWithEvents>(); }

plat::LayerPtr CALayerWithEvents::makeCopy() const { return plat::LayerPtr(new CALayerWithEvents(*this)); }

QPointF CALayerWithEvents::mouseLocationInLayer(plat::Layer &layer, const QMouseEvent &event)
{
    plat::LayerHostWidget *host = plat::LayerHostWidget::hostOfLayer(layer);
    if (!host)
        throw plat::Exception(
            kNoViewExceptionName,
            QStringLiteral("Can't find the location of the mouse - the layer is not hosted in a view"));
    // The event's position in its window, then in the host widget.
    QPointF inHost = event.scenePosition();
    if (QWidget *window = host->window(); window && window != host)
        inHost = host->mapFrom(window, inHost);
    return host->layerPointFromWidgetPoint(inHost, &layer);
}

bool CALayerWithEvents::eventWithinFrameOfLayer(plat::Layer &layer, const QMouseEvent &event)
{
    const QPointF p = mouseLocationInLayer(layer, event);
    const bool inside = layer.containsPoint(p);
    plat::LayerPtr super = layer.superlayer();
    if (!super)
        return inside;
    return inside && super->containsPoint(super->convertPointFromLayer(p, &layer));
}

std::optional<QString> CALayerWithEvents::tooltipOfSublayerAt(const plat::Layer &layer, const QPointF &point)
{
    for (const plat::LayerPtr &sublayer : LayerAdditions::safeSublayers(layer)) {
        auto *events = dynamic_cast<CALayerWithEvents *>(sublayer.get());
        if (!events)
            continue;
        const QRectF f = sublayer->frame();
        // Minimum edges inside, maximum edges outside.
        if (point.x() >= f.left() && point.x() < f.right() && point.y() >= f.top() && point.y() < f.bottom())
            return events->tooltip();
    }
    return std::nullopt;
}

QPointF CALayerWithEvents::mouseLocationInLayerCoords(const QMouseEvent &event)
{
    return mouseLocationInLayer(*this, event);
}

bool CALayerWithEvents::eventWithinLayerFrame(const QMouseEvent &event)
{
    return eventWithinFrameOfLayer(*this, event);
}

bool CALayerWithEvents::propagate(const LayerEventSelector &selector, const QMouseEvent &event)
{
    for (const plat::LayerPtr &sublayer : LayerAdditions::safeSublayers(*this)) {
        if (!dynamic_cast<EventAwareLayer *>(sublayer.get()))
            continue;
        const std::optional<bool> answer = selector(*sublayer, event);
        if (answer && *answer)
            return true;
    }
    return false;
}

bool CALayerWithEvents::mouseDown(const QMouseEvent &event) { return propagate(mouseDownSelector(), event); }
bool CALayerWithEvents::mouseUp(const QMouseEvent &event) { return propagate(mouseUpSelector(), event); }
bool CALayerWithEvents::mouseDragged(const QMouseEvent &event) { return propagate(mouseDraggedSelector(), event); }
bool CALayerWithEvents::mouseMoved(const QMouseEvent &event) { return propagate(mouseMovedSelector(), event); }

QString CALayerWithEvents::tooltipString() const { return tooltip(); }

QString CALayerWithEvents::toolTipForPoint(const QPointF &point) const
{
    if (std::optional<QString> ofSublayer = tooltipOfSublayerAt(*this, point))
        return *ofSublayer;
    return tooltipString();
}

QString CALayerWithEvents::tooltip() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_tooltip;
}

void CALayerWithEvents::setTooltip(const QString &tooltip)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tooltip = tooltip;
}

QWidget *CALayerWithEvents::owningWindow() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_owningWindow.data();
}

void CALayerWithEvents::setOwningWindow(QWidget *window)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_owningWindow = window;
}
