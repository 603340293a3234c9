#include "QLXShared/Source/Layers/LayerNoAnimation.h"

#include "Platform/Layers/Transaction.h"

namespace LayerNoAnimation {

void beginNoAnimation()
{
    plat::Transaction::flush();
    plat::Transaction::begin();
    plat::Transaction::setAnimationDuration(0);
    plat::Transaction::setDisableActions(true);
}

void endNoAnimation() { plat::Transaction::commit(); }

void disableAnimationsForBoundsAndPosition(plat::Layer &layer)
{
    layer.setActions({{QStringLiteral("bounds"), nullptr}, {QStringLiteral("position"), nullptr}});
}

void beginNoAnimation(plat::Layer &) { beginNoAnimation(); }

void endNoAnimation(plat::Layer &) { endNoAnimation(); }

void forceParentViewToRedraw(plat::Layer &) {}

void noAnimationPlease(plat::Layer &)
{
    plat::Transaction::begin();
    plat::Transaction::setAnimationDuration(0);
}

plat::LayerPtr rootLayer(plat::Layer &layer)
{
    plat::LayerPtr top = layer.shared_from_this();
    while (plat::LayerPtr super = top->superlayer())
        top = super;
    return top;
}

} // namespace LayerNoAnimation
