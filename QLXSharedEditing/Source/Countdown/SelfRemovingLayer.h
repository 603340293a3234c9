#pragma once
// A gradient layer that leaves its superlayer when an animation whose
// delegate it is stops (finished or removed early). Give it as the delegate
// of the animations that should end its life on screen:
//
//   auto flash = SelfRemovingLayer::create();
//   animation->setDelegate(flash);
//   flash->addAnimation(animation);
//
// Threads: main thread only (layers).
#include "QLXSharedEditingExport.h"

#include "Platform/Layers/AnimationDelegate.h"
#include "Platform/Layers/GradientLayer.h"

#include <memory>

class QLXSHAREDEDITING_EXPORT SelfRemovingLayer : public plat::GradientLayer, public plat::AnimationDelegate
{
public:
    SelfRemovingLayer();
    ~SelfRemovingLayer() override;
    static std::shared_ptr<SelfRemovingLayer> create();

    void animationDidStop(const plat::Animation &animation, bool finished) override;

protected:
    SelfRemovingLayer(const SelfRemovingLayer &other);
    LayerPtr makeCopy() const override;
};
