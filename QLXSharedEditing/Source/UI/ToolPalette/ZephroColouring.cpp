#include "QLXSharedEditing/Source/UI/ToolPalette/ZephroColouring.h"

namespace {

QColor zephroGrey(double white, double alpha) { return QColor::fromRgbF(white, white, white, alpha); }

} // namespace

std::shared_ptr<ZephroColouring> ZephroColouring::defaultColouring() { return std::make_shared<ZephroColouring>(); }

QColor ZephroColouring::hudBackgroundColour() const { return zephroGrey(0.1, 0.9); }
QColor ZephroColouring::hudBorderColour() const { return zephroGrey(0.7, 0.7); }
QColor ZephroColouring::toolItemDarkBorderColour() const { return zephroGrey(0.1, toolItemAlpha); }
QColor ZephroColouring::toolItemTopHighlightBorderColour() const { return zephroGrey(0.5, toolItemAlpha); }
QColor ZephroColouring::toolItemTopThirdHighlightBorderColour() const { return zephroGrey(0.2, toolItemAlpha); }
QColor ZephroColouring::toolItemLowerHighlightBorderColour() const { return zephroGrey(0.12, toolItemAlpha); }
QColor ZephroColouring::toolItemTopGradientColour() const { return zephroGrey(0.2, toolItemAlpha); }
QColor ZephroColouring::toolItemLowerGradientColour() const { return toolItemLowerHighlightBorderColour(); }
QColor ZephroColouring::toolItemTextColour() const { return zephroGrey(0.8, toolItemAlpha); }
QColor ZephroColouring::toolItemPressedShadowColour() const { return zephroGrey(0.7, 0.7); }
QColor ZephroColouring::toolItemPressedTopGradientColour() const { return zephroGrey(0.11, toolItemAlpha); }
QColor ZephroColouring::toolItemPressedLowerGradientColour() const { return zephroGrey(0.14, toolItemAlpha); }

QLXShadowRef ZephroColouring::toolItemButtonUpShadow() const
{
    return QLXShadow::shadow(zephroGrey(0.1, 0.9), 1, QSizeF(0, -1));
}

QLXShadowRef ZephroColouring::toolItemButtonInnerShadow() const
{
    return QLXShadow::shadow(zephroGrey(0.1, 0.9), 2, QSizeF(0, -2));
}
