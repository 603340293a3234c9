#include "QLXShared/Source/Layers/EventAwareLayer.h"

#include "Platform/Layers/Layer.h"

namespace {

LayerEventSelector selectorFor(bool (EventAwareLayer::*method)(const QMouseEvent &))
{
    return [method](plat::Layer &layer, const QMouseEvent &event) -> std::optional<bool> {
        auto *aware = dynamic_cast<EventAwareLayer *>(&layer);
        if (!aware)
            return std::nullopt;
        return (aware->*method)(event);
    };
}

} // namespace

EventAwareLayer::~EventAwareLayer() = default;

LayerEventSelector EventAwareLayer::mouseDownSelector() { return selectorFor(&EventAwareLayer::mouseDown); }
LayerEventSelector EventAwareLayer::mouseUpSelector() { return selectorFor(&EventAwareLayer::mouseUp); }
LayerEventSelector EventAwareLayer::mouseDraggedSelector() { return selectorFor(&EventAwareLayer::mouseDragged); }
LayerEventSelector EventAwareLayer::mouseMovedSelector() { return selectorFor(&EventAwareLayer::mouseMoved); }
