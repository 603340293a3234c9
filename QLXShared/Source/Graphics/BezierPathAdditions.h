#pragma once
// Paths for interface surfaces: a rectangle with rounded top corners, a
// rounded rectangle that is a circle starting at the top when the radius is
// half a square's side, and copying a path element by element. Coordinates
// are taken as given (y upwards in the callers' layer and drawing code).
//
// Threads: stateless; safe on every thread.
#include "QLXSharedExport.h"

#include <QtCore/QRectF>
#include <QtGui/QPainterPath>

#include <optional>

namespace BezierPathAdditions {

// An independent copy with the same elements in order (move, line, cubic
// curve, close); nothing for a path without elements.
QLXSHARED_EXPORT std::optional<QPainterPath> CopyGPathFromNSBezierPath(const QPainterPath &path);
// From the bottom-left corner up, round over the top two corners and down
// to the bottom-right corner; left open (filling closes it).
QLXSHARED_EXPORT QPainterPath pathWithTopRoundedCorners(const QRectF &rect, float radius);
// A closed rounded rectangle whose radius is at most half the smaller side,
// made of four counterclockwise arcs (y upwards) joined by lines, starting
// at the top of the top-left corner's arc: for a square with radius half its
// side, a circle that starts at its top.
QLXSHARED_EXPORT QPainterPath bezierPathWithNiceRoundRectInRect(const QRectF &rect, float radius);

} // namespace BezierPathAdditions
