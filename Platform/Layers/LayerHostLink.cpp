#include "Platform/Layers/LayerHostLink.h"

#include "Platform/Layers/Layer.h"

namespace plat {

LayerHostLink::~LayerHostLink() = default;

void LayerHostLink::attach(Layer &root, LayerHostLink *link) { root.m_host = link; }

void LayerHostLink::detach(Layer &root, LayerHostLink *link)
{
    if (root.m_host == link)
        root.m_host = nullptr;
}

LayerHostLink *LayerHostLink::linkOf(const Layer &root) { return root.m_host; }

} // namespace plat
