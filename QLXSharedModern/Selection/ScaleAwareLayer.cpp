#include "QLXSharedModern/Selection/ScaleAwareLayer.h"

#include "Platform/Display/ScreenList.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <algorithm>

ScaleAwareLayer::ScaleAwareLayer()
{
    double scale = 0.0;
    if (const QWidget *window = QApplication::activeWindow())
        scale = window->devicePixelRatioF();
    else if (const plat::ScreenPtr screen = plat::ScreenList::shared().mainScreen())
        scale = screen->backingScaleFactor;
    setContentsScale(std::max(1.0, scale));
}

ScaleAwareLayer::ScaleAwareLayer(double contentsScale) { setContentsScale(contentsScale); }

ScaleAwareLayer::~ScaleAwareLayer() = default;

std::shared_ptr<ScaleAwareLayer> ScaleAwareLayer::create()
{
    auto layer = std::make_shared<ScaleAwareLayer>();
    layer->setDelegate(std::static_pointer_cast<plat::LayerDelegate>(layer));
    return layer;
}

void ScaleAwareLayer::setScaleOnLayer(plat::Layer &layer, double scale, bool sublayers, bool display)
{
    layer.setContentsScale(scale);
    if (const plat::Layer::LayerPtr mask = layer.mask()) {
        mask->setContentsScale(scale);
        mask->setNeedsDisplay();
    }
    if (sublayers) {
        for (const plat::Layer::LayerPtr &sublayer : layer.sublayers())
            setScaleOnLayer(*sublayer, scale, true, true);
    }
    if (display) {
        layer.setNeedsLayout();
        layer.setNeedsDisplay();
    }
}

void ScaleAwareLayer::setScaleFromWindow(const QWidget *window, bool includeSublayers)
{
    if (!window)
        return;
    setScaleOnLayer(*this, window->devicePixelRatioF(), includeSublayers, true);
}

bool ScaleAwareLayer::layerShouldInheritContentsScale(plat::Layer &layer, double newScale, QWidget *)
{
    setScaleOnLayer(layer, newScale, true, true);
    return true;
}
