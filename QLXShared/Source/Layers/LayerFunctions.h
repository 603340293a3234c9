#pragma once
// Exported helpers of the layer code: loading an image file, whole-pixel and
// half-pixel placement of points, and angle conversion.
//
// Threads: stateless; safe on every thread (images are loaded by Qt's readers).
#include "QLXSharedExport.h"

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QImage>

// The first image of the file, or a null image for an empty path or a file
// that cannot be read as an image.
QLXSHARED_EXPORT QImage CreateCGImageFromFile(const QString &path);

// Replaces x and y by their whole parts, truncated toward zero (through a
// 32-bit integer); null is ignored.
QLXSHARED_EXPORT void CGIntegralPoint(QPointF *point);

// One coordinate moved onto a half-pixel boundary (a whole number plus one
// half): v + 0.5 for whole v; otherwise the whole part (toward zero) plus
// 0.5, also for fractions above one half and for negative fractions.
QLXSHARED_EXPORT float RoundingOf(float value);

// x and y each in single precision through RoundingOf; null is ignored.
QLXSHARED_EXPORT void CGSitPointOnHalfPixelBoundary(QPointF *point);

QLXSHARED_EXPORT double radians_from_degrees(double degrees);
QLXSHARED_EXPORT double degrees_from_radians(double radians);
