#pragma once
// The connection from a hosted layer tree to the widget that shows it: the
// root layer tells it which parts changed. Internal to the layer library.
//
// Main thread only.
#include "PlatformLayersExport.h"

class QWidget;

namespace plat {

class Layer;

class PLAT_LAYERS_EXPORT LayerHostLink
{
public:
    virtual ~LayerHostLink();
    // What the layer (and its sublayers) drew must be drawn again; geometry:
    // it may have moved or changed size.
    virtual void layerInvalidated(Layer &layer, bool geometry) = 0;
    // A layer of the tree needs layout or display before the next drawing.
    virtual void layerNeedsUpdate() = 0;
    // The widget that shows the tree.
    virtual QWidget *hostWidget() = 0;

    // Set while a layer announces a change of its position alone (nothing
    // of how it looks or where its sublayers sit in it changes): hosts that
    // move their kept picture ask, in layerInvalidated, whether the layer
    // invalidated is that one.
    class PositionChange
    {
    public:
        explicit PositionChange(const Layer &layer);
        ~PositionChange();
        PositionChange(const PositionChange &) = delete;
        PositionChange &operator=(const PositionChange &) = delete;

    private:
        const Layer *m_previous;
    };
    static bool isPositionChange(const Layer &layer);

protected:
    // For hosts: attach and detach a root layer.
    static void attach(Layer &root, LayerHostLink *link);
    static void detach(Layer &root, LayerHostLink *link);
    // The link of a root layer, or null.
    static LayerHostLink *linkOf(const Layer &root);
};

} // namespace plat
