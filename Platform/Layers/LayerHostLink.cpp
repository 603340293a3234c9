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

namespace {
// Layers belong to the main thread; this is its layer whose position is
// being set.
thread_local const Layer *t_positionChanging = nullptr;
} // namespace

LayerHostLink::PositionChange::PositionChange(const Layer &layer)
    : m_previous(t_positionChanging)
{
    t_positionChanging = &layer;
}

LayerHostLink::PositionChange::~PositionChange() { t_positionChanging = m_previous; }

bool LayerHostLink::isPositionChange(const Layer &layer) { return t_positionChanging == &layer; }

} // namespace plat
