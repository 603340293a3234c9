#pragma once
// Rectangle lists of the link tracking.
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>

#include <vector>

// A copy of the rectangles.
QLXSHARED_EXPORT std::vector<QRectF> NSCopyRectArray(const std::vector<QRectF> &rects);

// Whether the point lies in the rectangle: x in [minX, maxX); y in
// [minY, maxY) when flipped (y grows downwards), in (minY, maxY] otherwise.
QLXSHARED_EXPORT bool NSMouseInRect(QPointF point, QRectF rect, bool flipped);

// Whether the point lies in any of the rectangles (tried in order).
QLXSHARED_EXPORT bool NSMouseInRects(const std::vector<QRectF> &rects, bool flipped, QPointF point);
