#pragma once
// A layer that takes mouse events handed down its layer tree. Each method
// answers true when the layer (or one below it) took the event. The event's
// positions are those of the widget that received it.
//
// The selectors let LayerAdditions::propagateToLayer offer one of these
// calls to every layer of a tree: they answer nothing for layers that are
// not event aware.
//
// Threads: main thread only.
#include "QLXSharedExport.h"

#include <functional>
#include <optional>

class QMouseEvent;

namespace plat {
class Layer;
}

// The call offered to each layer: nothing when the layer does not answer it,
// else its result.
using LayerEventSelector = std::function<std::optional<bool>(plat::Layer &layer, const QMouseEvent &event)>;

class QLXSHARED_EXPORT EventAwareLayer
{
public:
    virtual ~EventAwareLayer();
    virtual bool mouseDown(const QMouseEvent &event) = 0;
    virtual bool mouseUp(const QMouseEvent &event) = 0;
    virtual bool mouseDragged(const QMouseEvent &event) = 0;
    virtual bool mouseMoved(const QMouseEvent &event) = 0;

    static LayerEventSelector mouseDownSelector();
    static LayerEventSelector mouseUpSelector();
    static LayerEventSelector mouseDraggedSelector();
    static LayerEventSelector mouseMovedSelector();
};
