#include "Platform/Layers/LayoutManager.h"

#include "Platform/Layers/Layer.h"

namespace plat {

LayoutManager::~LayoutManager() = default;

QSizeF LayoutManager::preferredSizeOfLayer(Layer &layer) { return layer.bounds().size(); }

void LayoutManager::invalidateLayoutOfLayer(Layer &) {}

} // namespace plat
