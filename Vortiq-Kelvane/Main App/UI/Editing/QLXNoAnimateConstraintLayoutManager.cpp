#include "UI/Editing/QLXNoAnimateConstraintLayoutManager.h"

#include "Platform/Layers/Transaction.h"

std::shared_ptr<QLXNoAnimateConstraintLayoutManager> QLXNoAnimateConstraintLayoutManager::layoutManager()
{
    return std::make_shared<QLXNoAnimateConstraintLayoutManager>();
}

void QLXNoAnimateConstraintLayoutManager::layoutSublayersOfLayer(plat::Layer &layer)
{
    if (m_allowAnimation) {
        ConstraintLayoutManager::layoutSublayersOfLayer(layer);
        return;
    }
    const bool disabled = plat::Transaction::disableActions();
    plat::Transaction::setDisableActions(true);
    ConstraintLayoutManager::layoutSublayersOfLayer(layer);
    plat::Transaction::setDisableActions(disabled);
}
