#pragma once
// Rectangle, size and point functions shared by every library: centres,
// flooring, rounding to multiples of 32, tolerant comparisons and text.
//
// Geometry is in desktop points with the origin at the bottom-left of the
// primary display and y growing upwards; QRectF/QSizeF/QPointF only carry the
// numbers (nothing here flips).
//
// Threads: stateless; any thread.
#include "QLXSharedExport.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>

// (x + width / 2, y + height / 2).
QLXSHARED_EXPORT QPointF NSCenterOfRect(QRectF rect);
// Width and height rounded down.
QLXSHARED_EXPORT QSizeF NSFloorIntegralSize(QSizeF size);
// x, y, width and height each rounded down (the rectangle may shrink).
QLXSHARED_EXPORT QRectF NSFloorIntegralRect(QRectF rect);

// value / 32 rounded to the nearest integer (halves away from zero), times 32.
// A value that is not a number gives 0; results beyond the int range saturate.
QLXSHARED_EXPORT int MultipleOf32(double value);
QLXSHARED_EXPORT QPointF NSMultipleOf32Point(QPointF point);
QLXSHARED_EXPORT QSizeF NSMultipleOf32Size(QSizeF size);
// The origin stays; width and height go through MultipleOf32.
QLXSHARED_EXPORT QRectF NSMultipleOf32Rect(QRectF rect);

// "{{x,y}, {width,height}}" with no decimals.
QLXSHARED_EXPORT QString NSStringFromCGRect(QRectF rect);

// (x, H - y), H being the height of the primary display's screen (0 when
// there is no screen). Turns a desktop point into a top-down display point.
QLXSHARED_EXPORT QPointF QLXFlipFromCocoaToQuartzCoords(QPointF point);

// Width or height 0 or less. A size with a NaN component is not empty.
QLXSHARED_EXPORT bool NSIsEmptySize(QSizeF size);

// Rectangles as areas: a rectangle whose width or height is not above 0 (a
// null QRectF, a negative size, a NaN) covers nothing. Sizes are taken as
// given, never normalised.
QLXSHARED_EXPORT bool QLXIsEmptyRect(QRectF rect);
// The smallest rectangle holding both; an empty one counts for nothing (of
// two empty ones, the second comes back).
QLXSHARED_EXPORT QRectF QLXUnionRect(QRectF a, QRectF b);
// Where the two overlap; a null QRectF when they do not (touching edges do
// not overlap).
QLXSHARED_EXPORT QRectF QLXIntersectionRect(QRectF a, QRectF b);

// Component-wise comparisons: a difference equal to the tolerance, or one
// that is not a number, counts as equal.
QLXSHARED_EXPORT bool NSSizeEqualWithTolerance(QSizeF a, QSizeF b, float tolerance);
QLXSHARED_EXPORT bool CGRectEqualToRectWithTolerance(QRectF a, QRectF b, float tolerance);
QLXSHARED_EXPORT bool NSRectEqualToRectWithTolerance(QRectF a, QRectF b, float tolerance);
