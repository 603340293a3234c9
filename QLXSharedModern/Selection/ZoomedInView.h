#pragma once
// The magnifier of the area selection: shows the 32 x 32-point
// neighbourhood of a desktop point, four times enlarged with hard pixel
// edges (the layer's "nearest" filter), so single pixels around the pointer
// can be seen. Near a display's edges the square stops at the edge.
//
// Main thread only (a widget).
#include "QLXSharedModernExport.h"

#include "Platform/Layers/LayerHostWidget.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

class QLXSHAREDMODERN_EXPORT ZoomedInView : public plat::LayerHostWidget
{
public:
    static constexpr double kCaptureSizePoints = 32.0;
    static constexpr double kMagnification = 4.0;

    explicit ZoomedInView(QWidget *parent = nullptr);
    ~ZoomedInView() override;

    QSize sizeHint() const override;
    // Captures around the desktop point (origin bottom-left of the primary
    // display, y up) on the display the view's window is on, and shows it.
    void zoomToPoint(QPointF desktopPoint);
    // The square captured for a point relative to a display's bottom-left
    // corner, on a display of the given size: in the display's top-left
    // space, points.
    static QRectF captureRectForPoint(QPointF displayPoint, QSizeF displaySize);
};
