#pragma once
// A layer tree shown on a screen of another backing scale, for the timeline's
// drawing tests: the test X server's screens are all at scale 1, so the
// tests hand a tree the scale the way its host widget does when its window
// moves to such a screen (LayerHostWidget offers the new scale to every
// layer's delegate, and only those that accept take it).
#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerDelegate.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vktest {

inline void offerBackingScale(plat::Layer &root, double scale, QWidget *host)
{
    std::vector<plat::Layer *> stack {&root};
    while (!stack.empty()) {
        plat::Layer *layer = stack.back();
        stack.pop_back();
        if (const std::shared_ptr<plat::LayerDelegate> delegate = layer->delegate())
            if (delegate->layerShouldInheritContentsScale(*layer, scale, host))
                layer->setContentsScale(scale);
        if (layer->mask())
            stack.push_back(layer->mask().get());
        for (const plat::LayerPtr &sublayer : layer->sublayers())
            stack.push_back(sublayer.get());
    }
}

// The largest difference of one channel (alpha included) between two colours.
inline int colourDistance(const QColor &a, const QColor &b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()),
                     std::abs(a.alpha() - b.alpha())});
}

} // namespace vktest
