#pragma once
// The object that draws, lays out and chooses the actions of layers it is
// the delegate of (Layer::setDelegate; held weakly). Every method has a
// default that does nothing or declines; a delegate that draws with
// drawLayer also answers true to drawsLayer. Called on the main thread.
#include "PlatformLayersExport.h"
#include "Platform/Layers/Animation.h"

#include <QtCore/QString>

#include <optional>

class QPainter;
class QWidget;

namespace plat {

class Layer;

class PLAT_LAYERS_EXPORT LayerDelegate
{
public:
    virtual ~LayerDelegate();

    // Fills the layer's contents itself; return true when it did (then
    // drawLayer is not called).
    virtual bool displayLayer(Layer &layer);
    // Draws the layer's contents. The painter is set up in the layer's
    // coordinates (bounds; y upwards unless the layer is geometry flipped)
    // and clipped to the part being redrawn.
    virtual void drawLayer(Layer &layer, QPainter &painter);
    // Whether drawLayer draws this layer's contents. The default answers
    // false, so a delegate that only lays out or chooses actions leaves the
    // contents the layer was given alone; a delegate that draws answers true
    // (displayLayer is asked either way).
    virtual bool drawsLayer(const Layer &layer) const;
    // Lays out the layer's sublayers (called instead of its layout manager's
    // pass when it answers true).
    virtual bool layoutSublayersOfLayer(Layer &layer);
    // The action for a change of `key`: nothing to let the layer look
    // further (its actions, then the default), a null animation for "no
    // animation", or an animation to run.
    virtual std::optional<AnimationPtr> actionForLayer(Layer &layer, const QString &key);
    // The layer is being shown by a host whose backing scale is newScale;
    // return true to take that scale as the layer's contents scale.
    virtual bool layerShouldInheritContentsScale(Layer &layer, double newScale, QWidget *host);
};

} // namespace plat
