#pragma once
// Helpers for code that draws into layers (drawLayer, drawInContext). The
// painter a layer hands out uses the layer's coordinates, where y usually
// grows upwards; QPainter draws text and images assuming y grows
// downwards, so they would come out upside down. These helpers draw them
// upright whichever way the painter's y axis points.
//
// Stateless; use on the thread that owns the painter.
#include "PlatformLayersExport.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <QtGui/QPainterPath>

class QPainter;
class QTextOption;

namespace plat {

class PLAT_LAYERS_EXPORT LayerDrawing
{
public:
    // Whether y grows upwards on the device for the painter's current
    // transform (text and images need turning over).
    static bool isYAxisUp(const QPainter &painter);
    // Draws the image upright into target (the source part, or all of it).
    static void drawImageUpright(QPainter &painter, const QRectF &target, const QImage &image,
                                 const QRectF &source = QRectF());
    // Draws the text upright inside rect with Qt alignment/wrapping flags;
    // the rectangle the text took is returned through boundingRect.
    static void drawTextUpright(QPainter &painter, const QRectF &rect, int flags, const QString &text,
                                QRectF *boundingRect = nullptr);
    // The rectangle with corners rounded by radius (clamped to half the
    // smaller side).
    static QPainterPath roundedRectPath(const QRectF &rect, double radius);
};

} // namespace plat
