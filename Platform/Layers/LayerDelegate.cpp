#include "Platform/Layers/LayerDelegate.h"

namespace plat {

LayerDelegate::~LayerDelegate() = default;
bool LayerDelegate::displayLayer(Layer &) { return false; }
void LayerDelegate::drawLayer(Layer &, QPainter &) {}
bool LayerDelegate::drawsLayer(const Layer &) const { return false; }
bool LayerDelegate::layoutSublayersOfLayer(Layer &) { return false; }
std::optional<AnimationPtr> LayerDelegate::actionForLayer(Layer &, const QString &) { return std::nullopt; }
bool LayerDelegate::layerShouldInheritContentsScale(Layer &, double, QWidget *) { return false; }

} // namespace plat
