#include "QLXSharedEditing/Source/Countdown/SelfRemovingLayer.h"

SelfRemovingLayer::SelfRemovingLayer() = default;
SelfRemovingLayer::SelfRemovingLayer(const SelfRemovingLayer &other)
    : plat::GradientLayer(other)
    , plat::AnimationDelegate()
{}
SelfRemovingLayer::~SelfRemovingLayer() = default;

std::shared_ptr<SelfRemovingLayer> SelfRemovingLayer::create() { return std::make_shared<SelfRemovingLayer>(); }

void SelfRemovingLayer::animationDidStop(const plat::Animation &, bool) { removeFromSuperlayer(); }

plat::Layer::LayerPtr SelfRemovingLayer::makeCopy() const
{
    return std::shared_ptr<SelfRemovingLayer>(new SelfRemovingLayer(*this));
}
