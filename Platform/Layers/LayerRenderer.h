#pragma once
// Draws layer trees with QPainter: the geometry of one layer in its
// superlayer, drawing order, contents, backgrounds, borders, clipping,
// group effects (opacity over sublayers, masks, shadows) and, for hosted
// trees, the measuring that tells which device areas changed. Internal to
// the layer library; see Layer.h for the model it draws.
//
// Stateless; main thread only (it reads layers).
#include "PlatformLayersExport.h"
#include "Platform/Layers/Transform3D.h"

#include <QtCore/QRectF>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtGui/QTransform>

#include <memory>
#include <vector>

class QPainter;

namespace plat {

class Layer;

class PLAT_LAYERS_EXPORT LayerRenderer
{
public:
    // Counts of the last paint, for tests and benchmarks.
    struct PaintStatistics
    {
        int layersDrawn = 0;
        int offscreenGroups = 0; // groups composed offscreen anew
        int groupsFromCache = 0; // groups drawn from their kept picture
        int layersFromCache = 0; // of layersDrawn: composited from their cached drawing
        int cachesDrawn = 0; // of layersFromCache: drawn into their cache anew first
    };

    // The layer's bounds space into its superlayer's sublayer space: minus
    // the anchor, the transform, plus position and zPosition.
    static Transform3D geometryTransform3D(const Layer &values);
    // A layer's sublayer space into its own space: the sublayer transform
    // about the anchor, then the flip of a geometry-flipped layer.
    static Transform3D sublayerSpaceTransform3D(const Layer &values);
    // Bounding box of a mapped rectangle; a huge rectangle when part of it
    // falls behind the eye of a perspective transform.
    static QRectF deviceBoundingRect(const QTransform &transform, const QRectF &rect);
    // Sublayers in drawing order: by zPosition, then by index.
    static std::vector<std::shared_ptr<Layer>> drawingOrder(std::vector<std::shared_ptr<Layer>> sublayers);

    // Draws a layer's contents image by its gravity, scale and filter.
    static void drawContentsImage(QPainter &painter, const Layer &layer);
    // The layer's drawing (drawInContext) as an image of bounds size x
    // contentsScale; only dirtyRect (layer space) is redrawn when previous
    // has the right size.
    static QImage drawBackingImage(Layer &layer, const QImage &previous, const QRectF &dirtyRect);

    // Draws a layer and its sublayers; layerToDevice maps the layer's own
    // space onto the painter's device. presentation: the values on screen at
    // mediaTime instead of the model values.
    static void renderTree(QPainter &painter, Layer &layer, const QTransform &layerToDevice, bool presentation,
                           double mediaTime, PaintStatistics *statistics = nullptr);

    // Sorts the areas by rows (top, bottom, then left) and joins those of
    // one row (equal top and bottom) that overlap or touch: the same union
    // in fewer rectangles, in row order. Empty areas are dropped.
    static void joinAreasWithinRows(std::vector<QRect> &rects);
    // For hosts: measures the tree (presentation values at mediaTime) with
    // rootPlacement mapping the root's superlayer space onto the device,
    // stores each layer's device rectangles and adds the areas that changed
    // since the last measure to dirty; lists in `animated`, when given, the
    // layers measured with animated values.
    static void measureHostedTree(Layer &root, const QTransform &rootPlacement, double mediaTime, QRegion &dirty,
                                  std::vector<Layer *> *animated = nullptr);
    // For hosts: draws the parts of the tree inside clip, skipping layers
    // whose measured rectangles lie outside it.
    static void paintHostedTree(QPainter &painter, Layer &root, const QTransform &rootPlacement, const QRegion &clip,
                                double mediaTime, PaintStatistics *statistics = nullptr);
    // For hosts that move their kept picture by whole device pixels: adds to
    // area where the measured tree, apart from the subtrees of the layers in
    // skip (sorted; they moved with the picture or are marked by the host),
    // does not look the same as the picture moved by `by` (host space): all
    // that stayed in place and draws, except the inside of plain fills and
    // of rectangular clips, which look the same however far they reach.
    static void addAreaNotMovingWith(Layer &root, const QPointF &by, const std::vector<const Layer *> &skip,
                                     double mediaTime, QRegion &area);
};

} // namespace plat
