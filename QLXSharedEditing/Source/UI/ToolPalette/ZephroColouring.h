#pragma once
// The fixed colours and shadows of heads-up panels and tool items: grey
// levels with an alpha. Tool items take their colours from the window theme
// when they draw; this table is kept for clients that want the heads-up
// look without a theme.
//
// Threads: stateless; any thread.
#include "QLXSharedEditingExport.h"

#include "QLXSharedModern/BlackWindow/QLXShadow.h"

#include <QtGui/QColor>

#include <memory>

class QLXSHAREDEDITING_EXPORT ZephroColouring
{
public:
    // The alpha of every tool-item colour.
    static constexpr double toolItemAlpha = 0.95;

    // A new instance on every call.
    static std::shared_ptr<ZephroColouring> defaultColouring();

    QColor hudBackgroundColour() const;
    QColor hudBorderColour() const;
    QColor toolItemDarkBorderColour() const;
    QColor toolItemTopHighlightBorderColour() const;
    QColor toolItemTopThirdHighlightBorderColour() const;
    QColor toolItemLowerHighlightBorderColour() const;
    QColor toolItemTopGradientColour() const;
    QColor toolItemLowerGradientColour() const;
    QColor toolItemTextColour() const;
    QColor toolItemPressedShadowColour() const;
    QColor toolItemPressedTopGradientColour() const;
    QColor toolItemPressedLowerGradientColour() const;
    // New shadows on every call.
    QLXShadowRef toolItemButtonUpShadow() const;
    QLXShadowRef toolItemButtonInnerShadow() const;
};
