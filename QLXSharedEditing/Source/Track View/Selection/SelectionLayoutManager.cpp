#include "QLXSharedEditing/Source/Track View/Selection/SelectionLayoutManager.h"

#include "QLXSharedEditing/Source/Track View/Selection/SelectionViewController.h"

#include "Platform/Layers/Layer.h"
#include "Platform/Layers/LayerHostWidget.h"

#include <QtWidgets/QWidget>

#include <algorithm>
#include <cmath>

std::shared_ptr<SelectionLayoutManager> SelectionLayoutManager::initWithSelectionController(
    const std::weak_ptr<SelectionViewController> &controller)
{
    auto manager = std::make_shared<SelectionLayoutManager>();
    manager->m_viewController = controller;
    return manager;
}

void SelectionLayoutManager::layoutSublayersOfLayer(plat::Layer &layer)
{
    const auto controller = viewController();
    const double width = std::trunc(layer.frame().width());
    const double height = std::trunc(layer.frame().height());
    const double drawWidth = controller ? controller->dragHandleDrawWidth() : 0;
    const double left = m_leftHandlePixelOffset;
    const double right = m_rightHandlePixelOffset;
    if (const auto handle = layer.sublayerNamed(QStringLiteral("handleLeft")))
        handle->setFrame(QRectF(left, 0, drawWidth, height));
    if (const auto handle = layer.sublayerNamed(QStringLiteral("handleRight")))
        handle->setFrame(QRectF(width - drawWidth - right, 0, drawWidth, height));
    if (const auto center = layer.sublayerNamed(QStringLiteral("center")))
        center->setFrame(
            QRectF(left + drawWidth, 0, std::max(0.0, (width - drawWidth - right) - drawWidth - left), height));
}

QSizeF SelectionLayoutManager::preferredSizeOfLayer(plat::Layer &)
{
    const auto controller = viewController();
    const QWidget *center = controller ? controller->centerView() : nullptr;
    return center ? QSizeF(center->size()) : QSizeF();
}

void SelectionLayoutManager::invalidateLayoutOfLayer(plat::Layer &) {}
