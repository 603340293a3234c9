#include "QLXSharedEditing/Source/Layer Buttons/LayerWithEvents.h"

#include "QLXShared/Source/Layers/CALayerWithEvents.h"
#include "QLXShared/Source/Layers/LayerAdditions.h"
#include "QLXShared/Source/Layers/QLXTextLayer.h"
#include "QLXSharedModern/BlackWindow/QLXWindowTheme.h"

#include "Platform/Foundation/DispatchQueue.h"
#include "Platform/Foundation/Exception.h"
#include "Platform/Foundation/HostClock.h"
#include "Platform/Layers/LayoutConstraint.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QMouseEvent>

LayerWithEvents::LayerWithEvents() = default;

LayerWithEvents::~LayerWithEvents()
{
    if (m_tooltipCancelled)
        m_tooltipCancelled->store(true);
}

bool LayerWithEvents::propagate(const LayerEventSelector &selector, const QMouseEvent &event)
{
    return LayerAdditions::propagateToLayer(*this, selector, event);
}

bool LayerWithEvents::mouseDown(const QMouseEvent &event) { return propagate(mouseDownSelector(), event); }
bool LayerWithEvents::mouseUp(const QMouseEvent &event) { return propagate(mouseUpSelector(), event); }
bool LayerWithEvents::mouseDragged(const QMouseEvent &event) { return propagate(mouseDraggedSelector(), event); }
bool LayerWithEvents::mouseMoved(const QMouseEvent &event) { return propagate(mouseMovedSelector(), event); }

QPointF LayerWithEvents::mouseLocationInLayerCoords(const QMouseEvent &event)
{
    return CALayerWithEvents::mouseLocationInLayer(*this, event);
}

bool LayerWithEvents::eventWithinLayerFrame(const QMouseEvent &event)
{
    return CALayerWithEvents::eventWithinFrameOfLayer(*this, event);
}

bool LayerWithEvents::eventWithinLayerFrameOrOutside(const QMouseEvent &event)
{
    try {
        return eventWithinLayerFrame(event);
    } catch (const plat::Exception &exception) {
        if (exception.name() != CALayerWithEvents::kNoViewExceptionName)
            throw;
        return false;
    }
}

void LayerWithEvents::showTooltipSoon()
{
    if (tooltip().isNull() || m_tooltipLayer)
        return;
    const std::shared_ptr<QLXWindowTheme> theme = QLXWindowTheme::theme();
    auto tip = QLXTextLayer::layer();
    m_tooltipLayer = tip;
    tip->setTextAndWidth(tooltip());
    tip->setOpacity(0.0f);
    tip->setName(QStringLiteral("tooltip"));
    tip->setFontSize(kSmallSystemFontSize);
    tip->constrainTextLayerWithInset(5.0f);
    tip->setBorderColor(theme->texturedButtonBorderColor());
    tip->setBorderWidth(1.0);
    tip->setBackgroundColor(theme->buttonBackgroundColor());

    const plat::LayerPtr target = findTargetTooltipLayer();
    if (!target)
        return;
    const QPointF anchor = target->convertPointFromLayer(QPointF(0, 25), this);
    target->addSublayer(tip);
    tip->setConstraints({
        plat::LayoutConstraint::constraint(plat::LayoutConstraint::MidX, plat::LayoutConstraint::kSuperlayerName,
                                           plat::LayoutConstraint::MinX, anchor.x()),
        plat::LayoutConstraint::constraint(plat::LayoutConstraint::MidY, plat::LayoutConstraint::kSuperlayerName,
                                           plat::LayoutConstraint::MinY, anchor.y()),
    });
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    m_tooltipCancelled = cancelled;
    std::weak_ptr<QLXTextLayer> weakTip = tip;
    plat::DispatchQueue::main()->asyncAt(plat::HostClock::now() + plat::HostClock::fromSeconds(kTooltipDelaySeconds),
                                         [cancelled, weakTip] {
                                             if (cancelled->load())
                                                 return;
                                             if (const auto shown = weakTip.lock())
                                                 shown->show();
                                         });
}

void LayerWithEvents::hideTooltip()
{
    if (!m_tooltipLayer)
        return;
    if (m_tooltipCancelled)
        m_tooltipCancelled->store(true);
    m_tooltipCancelled.reset();
    m_tooltipLayer->removeFromSuperlayer();
    m_tooltipLayer.reset();
}

plat::LayerPtr LayerWithEvents::findTargetTooltipLayer() const
{
    const plat::LayerPtr super = superlayer();
    if (!super)
        return nullptr;
    for (plat::LayerPtr layer = super->superlayer(); layer; layer = layer->superlayer()) {
        if (layer->name() == QLatin1String("toolTipTarget"))
            return layer;
    }
    return nullptr;
}

QString LayerWithEvents::tooltipString() const { return tooltip(); }

QString LayerWithEvents::toolTipForPoint(const QPointF &point) const
{
    if (std::optional<QString> ofSublayer = CALayerWithEvents::tooltipOfSublayerAt(*this, point))
        return *ofSublayer;
    return tooltipString();
}

QString LayerWithEvents::tooltip() const
{
    std::lock_guard lock(m_mutex);
    return m_tooltip;
}

void LayerWithEvents::setTooltip(const QString &tooltip)
{
    std::lock_guard lock(m_mutex);
    m_tooltip = tooltip;
}

QWidget *LayerWithEvents::owningWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_owningWindow.data();
}

void LayerWithEvents::setOwningWindow(QWidget *window)
{
    std::lock_guard lock(m_mutex);
    m_owningWindow = window;
}
