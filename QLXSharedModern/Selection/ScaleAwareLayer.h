#pragma once
// A layer whose contents scale follows the backing scale (device-pixel
// ratio) of the window it is shown in, and the class operations that push a
// scale down a layer tree. It is its own delegate.
//
// Main thread only (layers).
#include "QLXSharedModernExport.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"

#include <memory>

class QWidget;

class QLXSHAREDMODERN_EXPORT ScaleAwareLayer : public plat::Layer, public plat::LayerDelegate
{
public:
    // Contents scale: the larger of 1 and the backing scale of the active
    // window, else of the main screen. Use create(), which also makes the
    // layer its own delegate.
    ScaleAwareLayer();
    ~ScaleAwareLayer() override;
    static std::shared_ptr<ScaleAwareLayer> create();

    // Sets the contents scale of the layer and of its mask (marked for
    // display); with sublayers, of the whole tree below (each marked for
    // layout and display); with display, marks the layer for layout and
    // display.
    static void setScaleOnLayer(plat::Layer &layer, double scale, bool sublayers, bool display = true);
    // The window's backing scale on this layer (and its sublayers).
    void setScaleFromWindow(const QWidget *window, bool includeSublayers);
    // plat::LayerDelegate: the host shows the layer at another backing
    // scale: the new scale on the layer and its whole tree; answers true.
    bool layerShouldInheritContentsScale(plat::Layer &layer, double newScale, QWidget *host) override;

protected:
    // With the contents scale given: no window or screen is asked (which
    // may ask the X server), for a layer that takes its scale from the tree
    // it joins.
    explicit ScaleAwareLayer(double contentsScale);
};
