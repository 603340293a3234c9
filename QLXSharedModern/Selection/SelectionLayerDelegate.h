#pragma once
// Constrains the rectangles a SelectionLayer is about to give its selected
// layer. Called on the main thread.
#include "QLXSharedModernExport.h"

#include <QtCore/QRectF>

#include <optional>

class QLXSHAREDMODERN_EXPORT SelectionLayerDelegate
{
public:
    virtual ~SelectionLayerDelegate();

    // The rectangle (in the selected layer's superlayer) to use instead of
    // `frame`; draggingACorner is true while the whole rectangle moves and
    // false while a handle is dragged or a new rectangle drawn. nullopt (the
    // default) keeps the proposed rectangle.
    virtual std::optional<QRectF> constrainFrame(const QRectF &frame, bool draggingACorner);
};
