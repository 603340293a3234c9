#include "QLXSharedEditing/Source/Track View/ActionsLayer.h"

std::shared_ptr<ActionsLayer> ActionsLayer::actionsLayerWithOwner(const std::shared_ptr<SegmentLayer> &owner)
{
    auto layer = std::make_shared<ActionsLayer>();
    layer->setDelegate(std::static_pointer_cast<plat::LayerDelegate>(layer));
    layer->m_owner = owner;
    return layer;
}

void ActionsLayer::setShownOpacity(float opacity)
{
    m_shownOpacity = opacity;
    setOpacity(opacity);
}
